#include "framework/acme/certificate_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/pebble.h"

namespace larch::acme {
namespace {

namespace fs = std::filesystem;
using larch::testing::TempDir;

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 0777;
}

TEST(CertificateCacheTest, MakesItsFoldersForTheOwnerAloneOnTheFirstWrite) {
  const TempDir folder;
  const fs::path directory = folder.path() / "a" / "b";
  const CertificateCache cache(directory);
  EXPECT_EQ(cache.read_account_key(), std::nullopt);
  EXPECT_FALSE(fs::exists(folder.path() / "a"));

  cache.write_account_key("account key");
  cache.write_certificate("www.example.org", "key and chain");
  EXPECT_EQ(mode_of(folder.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(directory), 0700u);
  EXPECT_EQ(mode_of(cache.account_key_file()), 0600u);
  EXPECT_EQ(mode_of(cache.certificate_file("www.example.org")), 0600u);
  EXPECT_EQ(cache.read_account_key(), "account key");
  EXPECT_EQ(cache.read_certificate("www.example.org"), "key and chain");
  EXPECT_EQ(cache.read_certificate("example.org"), std::nullopt);
}

TEST(CertificateCacheTest, ReplacesAFileWholeAndLeavesNoTemporaryFile) {
  const TempDir folder;
  const CertificateCache cache(folder.path());
  cache.write_certificate("www.example.org", std::string(100000, 'o'));
  cache.write_certificate("www.example.org", "new");
  EXPECT_EQ(cache.read_certificate("www.example.org"), "new");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"www.example.org.pem"});
}

TEST(CertificateCacheTest, AnExistingFolderKeepsItsModeAndAFileThatCannotBeReadIsAnError) {
  const TempDir folder;
  ::chmod(folder.path().c_str(), 0750);
  const CertificateCache cache(folder.path());
  cache.write_account_key("k");
  EXPECT_EQ(mode_of(folder.path()), 0750u);

  fs::create_directory(cache.certificate_file("www.example.org"));
  EXPECT_THROW(cache.read_certificate("www.example.org"), std::runtime_error);
  EXPECT_THROW(cache.write_certificate("www.example.org", "x"), std::runtime_error);
}

TEST(CertificateCacheTest, ANameThatWouldLeaveTheFolderHasNoFile) {
  const CertificateCache cache("/nonexistent");
  for (const char* name : {"", "../x", "a/b", ".hidden"}) {
    EXPECT_THROW(cache.certificate_file(name), std::invalid_argument) << name;
  }
}

}  // namespace
}  // namespace larch::acme
