/*
 * Checks that a temporary file exists as long as its owner does and takes what is written to it.
 * Ownership can move between objects, and the file goes away once, with the last of them. Creation
 * follows the temporary directory in force and throws when no file can be made.
 */
#include "framework/context/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/context/test_body.h"

namespace larch::context {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(TempFile, HoldsWhatWasWrittenAndIsRemovedWithItsOwner) {
  std::string path;
  {
    TempFile file = TempFile::create("larch-test-");
    path = file.path();
    EXPECT_EQ(fs::path(path).filename().string().rfind("larch-test-", 0), 0u);
    file.write("hello ");
    file.write(std::string(100000, 'x'));
    // The owner is still alive here, so the bytes must be readable through the path without
    // closing the file first.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(contents(path), "hello " + std::string(100000, 'x'));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(TempFile, MovedFileIsRemovedOnceByItsLastOwner) {
  TempFile kept = TempFile::create("larch-test-");
  const std::string replaced_path = kept.path();
  std::string first_path;
  {
    TempFile first = TempFile::create("larch-test-");
    first_path = first.path();
    TempFile moved(std::move(first));
    // Assigning over kept removes the file it held before. At the end of the block, first and
    // moved are destroyed without owning anything, so first_path must remain.
    kept = std::move(moved);
  }
  EXPECT_FALSE(fs::exists(replaced_path));
  EXPECT_TRUE(fs::exists(first_path));
  EXPECT_EQ(kept.path(), first_path);
}

TEST(TempFile, IsMadeInTheSystemTempDirectory) {
  // Declared before the file, so the file is removed while its directory still exists.
  testing::ScopedTmpdir tmpdir;
  TempFile file = TempFile::create("larch-test-");
  EXPECT_EQ(fs::path(file.path()).parent_path(), tmpdir.dir());
}

TEST(TempFile, ReportsAFileThatCannotBeMade) {
  EXPECT_THROW(TempFile::create("no-such-dir/larch-test-"), std::system_error);
}

}  // namespace
}  // namespace larch::context
