#include "framework/sessions/file_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "tests/support/temp_dir.h"

namespace larch::sessions {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const Time t0{seconds(3'000'000)};

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FileStoreTest : public ::testing::Test {
 protected:
  // Writes a session with one value and returns its id.
  std::string write_session(FileStore& store, std::string_view value, Time at) {
    const std::string id = format_.new_id();
    Session session;
    session.begin(id, nullptr);
    session.set("value", value);
    store.write(session, at);
    return id;
  }

  testing::TempDir temp_;
  fs::path directory_ = temp_.path() / "sessions" / "nested";
  IdFormat format_{"s-", 16};
};

TEST_F(FileStoreTest, SessionsSurviveARestartOfTheStore) {
  std::string id;
  {
    FileStore store(directory_, format_, seconds(60));
    id = write_session(store, std::string("binary\0\xff", 8), t0);
  }
  EXPECT_EQ((fs::status(directory_).permissions() & fs::perms::all), fs::perms::owner_all);

  FileStore restarted(directory_, format_, seconds(60));
  Session session;
  ASSERT_TRUE(restarted.read(id, t0 + seconds(30), session));
  EXPECT_EQ(session.get("value"), std::string_view("binary\0\xff", 8));
  // Reading counts as a use: the file's lifetime starts again.
  EXPECT_TRUE(restarted.read(id, t0 + seconds(89), session));
  EXPECT_FALSE(restarted.read(id, t0 + seconds(149), session));
}

TEST_F(FileStoreTest, OneOwnerOnlyFilePerSessionAndNoTemporaryFileLeft) {
  FileStore store(directory_, format_, seconds(60));
  const std::string first = write_session(store, "1", t0);
  const std::string second = write_session(store, "2", t0);
  Session session;
  ASSERT_TRUE(store.read(first, t0, session));
  session.set("value", "rewritten");
  store.write(session, t0);

  std::vector<std::string> expected{first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(directory_), expected);
  for (const std::string& name : expected) {
    EXPECT_EQ(fs::status(directory_ / name).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  ASSERT_TRUE(store.read(first, t0, session));
  EXPECT_EQ(session.get("value"), "rewritten");
}

TEST_F(FileStoreTest, StartedSessionsStayOffTheDiskUntilWritten) {
  FileStore store(directory_, format_, seconds(60));
  const std::string id = format_.new_id();
  store.start(id, t0);
  Session session;
  EXPECT_TRUE(store.read(id, t0, session));
  EXPECT_TRUE(names_in(directory_).empty());
}

TEST_F(FileStoreTest, CollectRemovesExpiredSessionsAndLeavesOtherFilesAlone) {
  FileStore store(directory_, format_, seconds(60));
  const std::string old_session = write_session(store, "old", t0);
  const std::string new_session = write_session(store, "new", t0 + seconds(40));
  std::ofstream(directory_ / "README") << "not a session";
  std::ofstream(directory_ / ("s-" + std::string(31, 'a'))) << "no id of ours";
  fs::create_symlink(directory_ / "README", directory_ / format_.new_id());
  const std::string leftover = ".tmp-" + format_.new_id() + "-0123456789abcdef";
  std::ofstream(directory_ / leftover) << "from a crash";
  timespec old_times[2] = {{t0.time_since_epoch().count(), 0}, {t0.time_since_epoch().count(), 0}};
  ::utimensat(AT_FDCWD, (directory_ / leftover).c_str(), old_times, 0);

  store.collect(t0 + seconds(60));
  EXPECT_FALSE(fs::exists(directory_ / old_session));
  EXPECT_FALSE(fs::exists(directory_ / leftover));
  EXPECT_TRUE(fs::exists(directory_ / new_session));
  EXPECT_TRUE(fs::exists(directory_ / "README"));
  EXPECT_TRUE(fs::exists(directory_ / ("s-" + std::string(31, 'a'))));
  EXPECT_EQ(names_in(directory_).size(), 4u);  // the link stays too
}

TEST_F(FileStoreTest, ForeignOrDamagedFilesNameNoSession) {
  FileStore store(directory_, format_, seconds(60));
  const std::string linked = format_.new_id();
  std::ofstream(temp_.path() / "outside") << "larch-session 1\n";
  fs::create_symlink(temp_.path() / "outside", directory_ / linked);
  const std::string damaged = write_session(store, "x", t0);
  fs::resize_file(directory_ / damaged, fs::file_size(directory_ / damaged) - 1);
  const std::string directory_named = format_.new_id();
  fs::create_directory(directory_ / directory_named);

  Session session;
  for (const std::string& id : {linked, damaged, directory_named}) {
    EXPECT_FALSE(store.read(id, t0, session)) << id;
  }
  EXPECT_FALSE(session.active());
}

TEST_F(FileStoreTest, ADirectoryThatCannotServeStopsSetUp) {
  std::ofstream(temp_.path() / "plain") << "a file";
  for (const fs::path& path :
       {temp_.path() / "plain", temp_.path() / "plain" / "below", fs::path("/proc"), fs::path()}) {
    EXPECT_THROW(FileStore(path, format_, seconds(60)), StoreError) << path;
  }
}

TEST_F(FileStoreTest, ADirectoryReplacedByAFileFailsReadsAndWrites) {
  FileStore store(directory_, format_, seconds(60));
  const std::string id = write_session(store, "x", t0);
  fs::remove_all(directory_);
  std::ofstream(directory_) << "a plain file now";

  Session session;
  try {
    store.read(id, t0, session);
    ADD_FAILURE() << "the read did not fail";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("not a directory"), std::string::npos) << error.what();
  }
  EXPECT_THROW(write_session(store, "y", t0), StoreError);
  EXPECT_THROW(store.collect(t0), StoreError);
}

}  // namespace
}  // namespace larch::sessions
