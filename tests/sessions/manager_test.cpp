#include "framework/sessions/manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/sessions/cookie_store.h"
#include "framework/sessions/file_store.h"
#include "framework/sessions/memory_store.h"
#include "tests/support/captured_output.h"
#include "tests/support/recording_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_request.h"

namespace larch::sessions {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using testing::RecordingWriter;
using testing::TestRequest;

class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest() {
    config_.provider = "memory";
    config_.cookie_name = "sid";
    config_.session_name_in_http_header = "X-Sid";
  }

  void use_memory_store(std::size_t fresh_capacity = MemoryStore::default_fresh_capacity) {
    memory_ = new MemoryStore(format(), seconds(config_.max_lifetime), fresh_capacity);
    make(std::unique_ptr<SessionStore>(memory_));
  }
  void use_file_store() {
    make(std::make_unique<FileStore>(store_directory(), format(), seconds(config_.max_lifetime)));
  }
  void use_cookie_store() {
    make(std::make_unique<CookieStore>(std::string(40, 'k'), config_.cookie_name, format(),
                                       seconds(config_.max_lifetime)));
  }

  // One request through start and release; `handle` plays the handler.
  struct Served {
    RecordingWriter writer;
    std::string id;
  };
  template <typename Handle>
  Served serve(std::string target, TestRequest::Fields fields, Handle handle) {
    TestRequest request("GET", std::move(target), fields);
    Served served;
    Session session;
    manager_->start(request.request, served.writer, session);
    EXPECT_TRUE(session.active());
    served.id = session.id();
    handle(session);
    manager_->release(session, served.writer);
    EXPECT_FALSE(session.active());
    return served;
  }
  Served serve(std::string target = "/", TestRequest::Fields fields = {}) {
    return serve(std::move(target), fields, [](Session&) {});
  }
  Served serve_with_cookie(std::string_view token) {
    const std::string cookie = "sid=" + std::string(token);
    return serve("/", {{"Cookie", cookie}});
  }

  // The value the answer's session cookie carries, or "" without one.
  static std::string cookie_value(RecordingWriter& writer) {
    const std::string_view cookie = writer.header().get("Set-Cookie");
    if (!cookie.starts_with("sid=")) return {};
    return std::string(cookie.substr(4, cookie.find(';') - 4));
  }

  IdFormat format() const {
    return IdFormat(config_.session_id_prefix, static_cast<std::size_t>(config_.session_id_length));
  }
  fs::path store_directory() const { return temp_.path() / "sessions"; }
  void make(std::unique_ptr<SessionStore> store) {
    manager_.emplace(config_, std::move(store), [this] { return now_; });
  }

  testing::TempDir temp_;
  ManagerConfig config_;
  Time now_{seconds(1'700'000'000)};
  MemoryStore* memory_ = nullptr;
  std::optional<Manager> manager_;
};

TEST_F(ManagerTest, ANewClientGetsAFreshIdThatItKeepsWhenItReturns) {
  use_memory_store();
  Served first = serve();
  EXPECT_TRUE(format().accepts(first.id)) << first.id;
  EXPECT_EQ(first.writer.header().get("Set-Cookie"), "sid=" + first.id + "; Path=/; HttpOnly");

  Served returning = serve_with_cookie(first.id);
  EXPECT_EQ(returning.id, first.id);
  EXPECT_EQ(cookie_value(returning.writer), "");
  EXPECT_NE(serve().id, first.id);
}

TEST_F(ManagerTest, ChangesAreSavedAndADestroyedSessionIsForgotten) {
  use_memory_store();
  const Served first = serve("/", {}, [](Session& session) { session.set("user", "ada"); });
  const std::string cookie = "sid=" + first.id;
  serve("/", {{"Cookie", cookie}}, [](Session& session) {
    EXPECT_EQ(session.get("user"), "ada");
    session.destroy();
  });
  const Served after = serve_with_cookie(first.id);
  EXPECT_NE(after.id, first.id);
}

TEST_F(ManagerTest, DestroyingClearsTheClientsCookie) {
  use_cookie_store();
  Served served = serve("/", {}, [](Session& session) { session.destroy(); });
  const std::vector<std::string_view> cookies = served.writer.header().values("Set-Cookie");
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_TRUE(cookies[1].starts_with("sid=; Path=/; Expires=Thu, 01 Jan 1970")) << cookies[1];
}

TEST_F(ManagerTest, UnknownOrMalformedIdsAreNeverAdoptedNorMadeIntoFiles) {
  config_.enable_sid_in_http_header = true;
  config_.enable_sid_in_url_query = true;
  use_file_store();
  const std::string unknown = format().new_id();
  std::string upper = unknown;
  upper[0] = 'F';
  const std::string tokens[] = {
      "../../x",
      "..",
      "/etc/passwd",
      std::string(5000, 'a'),
      std::string("00112233445566778899aabbccddeeff\0.x", 35),
      "00112233445566778899aabbccddee\xc3\xa9",
      upper,
      unknown,  // well formed, but the store never issued it
  };
  auto write_something = [](Session& session) { session.set("k", "v"); };
  std::vector<std::string> issued;
  for (const std::string& token : tokens) {
    const std::string cookie = "sid=" + token;
    Served by_cookie = serve("/", {{"Cookie", cookie}}, write_something);
    Served by_header = serve("/", {{"X-Sid", token}}, write_something);
    Served by_query = serve("/?sid=" + token, {}, write_something);
    for (Served* served : {&by_cookie, &by_header, &by_query}) {
      EXPECT_NE(served->id, token) << token.substr(0, 40);
      EXPECT_TRUE(format().accepts(served->id));
      EXPECT_EQ(cookie_value(served->writer), served->id);
      issued.push_back(served->id);
    }
  }
  // Exactly one file per issued id in the store's directory, nothing beside it.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(store_directory())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  std::sort(issued.begin(), issued.end());
  EXPECT_EQ(files, issued);
  std::vector<std::string> beside;
  for (const auto& entry : fs::recursive_directory_iterator(temp_.path())) {
    if (entry.path().parent_path() != store_directory()) beside.push_back(entry.path().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{store_directory().string()});
}

TEST_F(ManagerTest, TheCookieComesFirstThenTheHeaderThenTheQueryEachWhenOn) {
  enum Source { none, cookie, header, query };
  const struct {
    bool header_on;
    bool query_on;
    bool send_cookie;
    bool send_header;
    const char* query_name;  // the parameter that carries the query's id
    Source adopted;
  } cases[] = {
      {false, false, false, true, "sid", none},  {true, false, false, true, "sid", header},
      {false, true, false, false, "sid", query}, {true, true, false, false, "xsid", none},
      {true, true, true, true, "sid", cookie},   {true, true, false, true, "sid", header},
  };
  for (const auto& c : cases) {
    config_.enable_sid_in_http_header = c.header_on;
    config_.enable_sid_in_url_query = c.query_on;
    use_memory_store();
    const std::string ids[] = {"", serve().id, serve().id, serve().id};
    const std::string cookie_field = "sid=" + ids[cookie];
    const std::string target = "/?a=1&" + std::string(c.query_name) + "=" + ids[query];
    TestRequest request("GET", target);
    if (c.send_cookie) request.request.header.add("Cookie", cookie_field);
    if (c.send_header) request.request.header.add("X-Sid", ids[header]);
    RecordingWriter writer;
    Session session;
    manager_->start(request.request, writer, session);
    if (c.adopted == none) {
      for (const std::string& id : ids) EXPECT_NE(session.id(), id);
    } else {
      EXPECT_EQ(session.id(), ids[c.adopted]) << target;
    }
  }
}

TEST_F(ManagerTest, WithTheHeaderOptionANewIdIsAlsoWrittenToThatHeader) {
  config_.enable_sid_in_http_header = true;
  config_.enable_set_cookie = false;
  use_memory_store();
  Served served = serve();
  EXPECT_EQ(served.writer.header().get("X-Sid"), served.id);
  EXPECT_FALSE(served.writer.header().has("Set-Cookie"));
}

TEST_F(ManagerTest, ClientsWithoutACookieCannotGrowTheStoreWithoutBound) {
  use_memory_store(1024);
  const Served kept = serve("/", {}, [](Session& session) { session.set("cart", "1"); });
  for (int n = 0; n < 20000; ++n) serve();
  EXPECT_LE(memory_->counts().fresh, 1024u);
  EXPECT_EQ(memory_->counts().kept, 1u);
  EXPECT_EQ(serve_with_cookie(kept.id).id, kept.id);
}

TEST_F(ManagerTest, AFailedSaveIsLoggedAndTheRequestGoesOn) {
  use_file_store();
  testing::CapturedOutput out;
  serve("/", {}, [this](Session& session) {
    session.set("k", "v");
    fs::remove_all(store_directory());
  });
  const std::string text = out.text();
  EXPECT_NE(text.find("[E]"), std::string::npos) << text;
  EXPECT_NE(text.find("session: create " + store_directory().string()), std::string::npos) << text;
}

}  // namespace
}  // namespace larch::sessions
