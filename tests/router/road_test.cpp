#include "framework/router/road.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/controller/page.h"
#include "framework/core/failure.h"
#include "framework/core/text_form.h"
#include "framework/sessions/memory_store.h"
#include "tests/support/captured_output.h"
#include "tests/support/recording_writer.h"
#include "tests/support/run_sync.h"
#include "tests/support/test_request.h"

namespace larch::router {
namespace {

using testing::CapturedOutput;
using testing::RecordingWriter;
using testing::TestRequest;

// Pages that mark the answer with their own name, so that every method shows
// which route it reached; their Get leaves rendering to the render step.
// With sessions on, they keep the request's "X-Remember" in the session.
template <typename Self>
class MarkedPage : public controller::Page<Self> {
 public:
  void prepare() override {
    this->context().set_header("X-Page", this->controller_and_action().first);
    const std::string_view remember = this->context().request().header.get("X-Remember");
    if (sessions::Session* session = this->session(); session && !remember.empty()) {
      session->set("remembered", remember);
    }
  }
  void Get() override {}
};
class RootPage : public MarkedPage<RootPage> {};
class FortPage : public MarkedPage<FortPage> {};

struct Rendered {
  std::string controller;
  std::string action;
  std::map<std::string, std::string> data;
  std::string ext;
  std::optional<std::string> remembered;  // the session's value; none without a session
};

class RoadTest : public ::testing::Test {
 protected:
  RoadTest() {
    settings_.RecoverFunc = [this](context::Context& context, const settings::Settings&) {
      try {
        throw;
      } catch (const core::StopSignal&) {
      } catch (const std::exception& failure) {
        failures_.push_back(failure.what());
        session_in_guard_ = context.session() != nullptr;
        context.write_status(context.output_status() ? context.output_status() : 500);
      }
    };
  }

  // Builds the table and the road from the settings as they stand.
  void start() {
    routes_.emplace();
    const bool session_on = settings_.WebConfig.Session.SessionOn;
    routes_->add("/", std::make_unique<RootPage>(), settings_.RouterCaseSensitive, session_on);
    routes_->add("/fortnite", std::make_unique<FortPage>(), settings_.RouterCaseSensitive,
                 session_on);
    RoadHooks hooks;
    hooks.before_road = before_road_;
    hooks.error_answer = [this](std::string_view code, context::Context& context) {
      error_codes_.emplace_back(code);
      context.write_status(std::stoi(std::string(code)));
    };
    if (static_step_) {
      // The test's step answers while it looks up.
      hooks.find_static = [this](context::Context& context) {
        static_step_(context);
        return context.started();
      };
      hooks.serve_static = [](context::Context&) -> asio::awaitable<void> { co_return; };
    }
    hooks.services.settings = &settings_;
    hooks.stats = stats_;
    hooks.services.render = [this](controller::ControllerBase& page) -> std::optional<std::string> {
      Rendered rendered{std::string(page.controller_and_action().first),
                        std::string(page.controller_and_action().second),
                        {},
                        std::string(page.context().params().get(":ext")),
                        std::nullopt};
      if (sessions::Session* session = page.session()) {
        rendered.remembered = std::string(session->get("remembered").value_or(""));
      }
      for (const auto& [key, value] : page.data()) {
        rendered.data[core::to_text(key)] = core::to_text(value);
      }
      rendered_.push_back(std::move(rendered));
      return std::nullopt;
    };
    if (sessions_) hooks.sessions = &*sessions_;
    road_.emplace(settings_, *routes_, std::move(hooks));
  }

  // Switches sessions on over the store, with the settings' other defaults.
  void use_sessions(std::unique_ptr<sessions::SessionStore> store) {
    settings_.WebConfig.Session.SessionOn = true;
    sessions_.emplace(sessions::read_manager_config(settings_, ""), std::move(store));
  }
  std::unique_ptr<sessions::SessionStore> memory_store() {
    return std::make_unique<sessions::MemoryStore>(sessions::IdFormat("", 16),
                                                   std::chrono::seconds(3600));
  }

  RecordingWriter serve(TestRequest& request) {
    if (!road_) start();
    RecordingWriter writer;
    testing::run_sync(road_->handle(writer, request.request));
    return writer;
  }
  RecordingWriter serve(std::string method, std::string target, TestRequest::Fields fields = {},
                        std::string body = {}) {
    TestRequest request(std::move(method), std::move(target), fields, std::move(body));
    return serve(request);
  }

  settings::Settings settings_ = settings::build_defaults();
  std::function<bool(const http::Request&, http::ResponseWriter&)> before_road_;
  std::function<void(context::Context&)> static_step_;
  stats::RequestStats* stats_ = nullptr;
  std::optional<RouteTable> routes_;
  std::optional<sessions::Manager> sessions_;
  std::optional<bool> session_in_guard_;
  std::optional<RequestRoad> road_;
  std::vector<std::string> error_codes_;
  std::vector<std::string> failures_;
  std::vector<Rendered> rendered_;
};

struct PathCase {
  const char* target;
  const char* controller;  // null: the 404 error page
  const char* pattern;
  const char* ext;
};

const PathCase path_cases[] = {
    {"/", "RootPage", "/", ""},
    {"/fortnite", "FortPage", "/fortnite", ""},
    {"/fortnite/", "FortPage", "/fortnite", ""},
    {"//fortnite", "FortPage", "/fortnite", ""},
    {"/./fortnite", "FortPage", "/fortnite", ""},
    {"/fortnite/.", "FortPage", "/fortnite", ""},
    {"/fortnite/..", "RootPage", "/", ""},
    {"/..", "RootPage", "/", ""},
    {"/fortnite/../", "RootPage", "/", ""},
    {"/fortnite.json", "FortPage", "/fortnite", "json"},
    {"/fortnite.xml", "FortPage", "/fortnite", "xml"},
    {"/fortnite.html", "FortPage", "/fortnite", "html"},
    {"/fortnite.json/", "FortPage", "/fortnite", "json"},
    {"/fortnite?x=1", "FortPage", "/fortnite", ""},
    {"/fort%6Eite", "FortPage", "/fortnite", ""},
    {"/fortnite%2F", "FortPage", "/fortnite", ""},
    {"/FORTNITE", nullptr, nullptr, nullptr},
    {"/Fortnite", nullptr, nullptr, nullptr},
    {"/fortnite.JSON", nullptr, nullptr, nullptr},
    {"/fortnite.htm", nullptr, nullptr, nullptr},
    {"/fortnite.json.html", nullptr, nullptr, nullptr},
    {"/index.html", nullptr, nullptr, nullptr},
    {"/index", nullptr, nullptr, nullptr},
    {"/.json", nullptr, nullptr, nullptr},
    {"/fortnite/x", nullptr, nullptr, nullptr},
    {"/fortnite/x.json", nullptr, nullptr, nullptr},
    {"/x/fortnite", nullptr, nullptr, nullptr},
};

TEST_F(RoadTest, GetFollowsTheExamplePathTable) {
  for (const PathCase& c : path_cases) {
    SCOPED_TRACE(c.target);
    rendered_.clear();
    error_codes_.clear();
    RecordingWriter writer = serve("GET", c.target);
    if (!c.controller) {
      EXPECT_EQ(error_codes_, std::vector<std::string>{"404"});
      EXPECT_EQ(writer.status(), 404);
      EXPECT_TRUE(rendered_.empty());
      continue;
    }
    ASSERT_EQ(rendered_.size(), 1u);
    EXPECT_EQ(rendered_[0].controller, c.controller);
    EXPECT_EQ(rendered_[0].action, "GET");
    // RouterPattern is the only entry when the handler begins.
    EXPECT_EQ(rendered_[0].data, (std::map<std::string, std::string>{{"RouterPattern", c.pattern}}));
    EXPECT_EQ(rendered_[0].ext, c.ext);
    EXPECT_TRUE(error_codes_.empty());
  }
}

TEST_F(RoadTest, EveryAcceptedMethodFindsTheSameRoute) {
  for (std::string_view method : accepted_methods) {
    for (const PathCase& c : path_cases) {
      // CONNECT's target form differs; its paths are covered by the rows that begin with "/".
      SCOPED_TRACE(std::string(method) + " " + c.target);
      error_codes_.clear();
      RecordingWriter writer = serve(std::string(method), c.target);
      if (c.controller) {
        EXPECT_EQ(writer.header().get("X-Page"), c.controller);
        EXPECT_TRUE(error_codes_.empty());
      } else {
        EXPECT_FALSE(writer.header().has("X-Page"));
        EXPECT_EQ(error_codes_, std::vector<std::string>{"404"});
      }
    }
  }
}

TEST_F(RoadTest, CaseInsensitiveRoutingLowersThePathButKeepsThePattern) {
  settings_.RouterCaseSensitive = false;
  for (auto [target, ext] : {std::pair{"/FORTNITE", ""}, {"/Fortnite.JSON", "json"}}) {
    SCOPED_TRACE(target);
    rendered_.clear();
    serve("GET", target);
    ASSERT_EQ(rendered_.size(), 1u);
    EXPECT_EQ(rendered_[0].controller, "FortPage");
    EXPECT_EQ(rendered_[0].data.at("RouterPattern"), "/fortnite");
    EXPECT_EQ(rendered_[0].ext, ext);
  }
}

TEST_F(RoadTest, MethodsOutsideTheSixteenGetThe405PageWithoutStaticStepOrBody) {
  bool static_called = false;
  static_step_ = [&](context::Context&) { static_called = true; };
  for (const char* method : {"get", "FOO"}) {
    SCOPED_TRACE(method);
    error_codes_.clear();
    TestRequest request(method, "/", {{"Content-Type", "application/x-www-form-urlencoded"}},
                        "a=1");
    RecordingWriter writer = serve(request);
    EXPECT_EQ(error_codes_, std::vector<std::string>{"405"});
    EXPECT_EQ(writer.status(), 405);
    EXPECT_EQ(request.body.bytes_read(), 0u);
    EXPECT_FALSE(writer.header().has("X-Page"));
  }
  EXPECT_FALSE(static_called);
}

TEST_F(RoadTest, TargetsWithoutAPathEndTheRoadSilently) {
  settings_.RunMode = "dev";
  for (auto [method, target] : {std::pair{"CONNECT", "example.test:443"}, {"GET", "*"}}) {
    SCOPED_TRACE(target);
    RecordingWriter writer = serve(method, target);
    EXPECT_FALSE(writer.touched());
    EXPECT_FALSE(writer.header().has("Server"));
  }
  EXPECT_TRUE(error_codes_.empty());
  EXPECT_TRUE(failures_.empty());
}

TEST_F(RoadTest, DevModeSetsServerOnPagesAndErrorAnswers) {
  settings_.RunMode = "dev";
  settings_.ServerName = "larch-test";
  CapturedOutput log;  // the development request lines
  std::vector<std::string> servers;
  for (auto [method, target] :
       {std::pair{"GET", "/"}, {"GET", "/nope"}, {"BREW", "/"}, {"POST", "/fortnite"}}) {
    servers.emplace_back(serve(method, target).header().get("Server"));
  }
  log.text();
  EXPECT_EQ(servers, std::vector<std::string>(4, "larch-test"));
  settings_.RunMode = "prod";
  road_.reset();
  EXPECT_FALSE(serve("GET", "/").header().has("Server"));
}

TEST_F(RoadTest, DevModeLogsOneLinePerRequestWithItsOutcome) {
  settings_.RunMode = "dev";
  std::vector<std::string> lines;
  for (const char* target : {"/fortnite.json", "/nothing"}) {
    CapturedOutput log;
    serve("GET", target);
    lines.push_back(log.text());
  }
  EXPECT_NE(lines[0].find("|   match|"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" /fortnite.json   r:/fortnite\n"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("| nomatch|"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" 404 "), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("r:"), std::string::npos) << lines[1];
}

TEST_F(RoadTest, StaticStepAnswersOnlyGetAndHead) {
  std::vector<std::string> seen;
  static_step_ = [&](context::Context& context) {
    seen.emplace_back(context.request().method);
    context.write_body("file");
  };
  EXPECT_EQ(serve("GET", "/fortnite").body, "file");
  EXPECT_EQ(serve("HEAD", "/nope").body, "file");
  EXPECT_TRUE(rendered_.empty());
  EXPECT_TRUE(error_codes_.empty());
  EXPECT_EQ(serve("POST", "/fortnite").status(), 405);
  EXPECT_EQ(seen, (std::vector<std::string>{"GET", "HEAD"}));
}

TEST_F(RoadTest, AStepBeforeTheRoadAnswersAheadOfEveryStepOfTheRoad) {
  before_road_ = [](const http::Request& request, http::ResponseWriter& writer) {
    if (request.path != "/.well-known/early") return false;
    writer.write("early");
    return true;
  };
  static_step_ = [](context::Context& context) { context.write_body("file"); };
  for (const char* method : {"GET", "POST", "BREW"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(serve(method, "/.well-known/early").body, "early");
  }
  EXPECT_TRUE(error_codes_.empty());
  EXPECT_EQ(serve("GET", "/fortnite").body, "file");
  EXPECT_EQ(serve("BREW", "/fortnite").status(), 405);
  EXPECT_EQ(error_codes_, std::vector<std::string>{"405"});
}

TEST_F(RoadTest, OutputStatusIsWrittenAtTheEndOfTheRoad) {
  static_step_ = [](context::Context& context) { context.set_output_status(302); };
  RecordingWriter writer = serve("GET", "/");
  EXPECT_EQ(writer.statuses, std::vector<int>{302});
  // The page was not rendered: an output status stops auto-render.
  EXPECT_TRUE(rendered_.empty());
}

TEST_F(RoadTest, BodyStepRunsBeforeRouteLookup) {
  settings_.MaxMemory = 16;
  const std::string large(17, 'a');
  const TestRequest::Fields urlencoded = {{"Content-Type", "application/x-www-form-urlencoded"}};
  TestRequest over("POST", "/nope", urlencoded, "a=" + large);
  TestRequest small("POST", "/nope", urlencoded, "a=1");
  TestRequest get("GET", "/nope", urlencoded, "a=" + large);
  CapturedOutput log;
  int statuses[] = {serve(over).status(), serve(small).status(), serve(get).status()};
  std::string text = log.text();

  EXPECT_EQ(statuses[0], 413);
  EXPECT_EQ(statuses[1], 404);
  EXPECT_EQ(statuses[2], 404);
  EXPECT_EQ(get.body.bytes_read(), 0u);
  EXPECT_EQ(error_codes_, (std::vector<std::string>{"413", "404", "404"}));
  EXPECT_NE(text.find(testing::error_text(
                "Error parsing request body:http: request body too large")),
            std::string::npos)
      << text;
}

TEST_F(RoadTest, UnparsableQueryFailsEveryMethodButGetAndHead) {
  for (const char* target : {"/?a=%zz", "/?a=1;b=2"}) {
    for (const char* method : {"POST", "PUT", "PATCH", "OPTIONS", "DELETE", "TRACE"}) {
      SCOPED_TRACE(std::string(method) + " " + target);
      EXPECT_EQ(serve(method, target).status(), 500);
      EXPECT_EQ(error_codes_.back(), "500");
    }
    for (const char* method : {"GET", "HEAD"}) {
      SCOPED_TRACE(std::string(method) + " " + target);
      RecordingWriter writer = serve(method, target);
      EXPECT_EQ(writer.header().get("X-Page"), "RootPage");
    }
  }
  CapturedOutput log;
  serve("POST", "/?a=%zz");
  std::string text = log.text();
  EXPECT_NE(text.find(testing::error_text("Error parsing request body:invalid URL escape")),
            std::string::npos)
      << text;
}

TEST_F(RoadTest, BodiesThatAreNotFormsAreNotRead) {
  settings_.MaxMemory = 16;
  const std::string large(1000, 'a');
  TestRequest del("DELETE", "/fortnite", {{"Content-Type", "application/x-www-form-urlencoded"}},
                  large);
  EXPECT_EQ(serve(del).status(), 405);
  TestRequest post("POST", "/fortnite", {{"Content-Type", "text/plain"}}, large);
  EXPECT_EQ(serve(post).status(), 405);
  EXPECT_EQ(post.body.bytes_read(), 0u);
}

TEST_F(RoadTest, UploadsAreLimitedAndNeedABoundary) {
  EXPECT_EQ(serve("POST", "/", {{"Content-Type", "multipart/form-data"}}, "x").status(), 500);

  settings_.MaxUploadSize = 10;
  road_.reset();
  const std::string upload =
      "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n0123456789\r\n--b--\r\n";
  EXPECT_EQ(serve("POST", "/", {{"Content-Type", "multipart/form-data; boundary=b"}}, upload)
                .status(),
            413);
  settings_.MaxUploadSize = 1 << 20;
  road_.reset();
  EXPECT_EQ(serve("POST", "/", {{"Content-Type", "multipart/form-data; boundary=b"}}, upload)
                .status(),
            405);
}

TEST_F(RoadTest, CopiedBodiesAreRefusedByDeclaredLengthOnly) {
  settings_.CopyRequestBody = true;
  settings_.MaxMemory = 8;
  TestRequest over("POST", "/", {}, std::string(9, 'a'));
  CapturedOutput log;
  int status = serve(over).status();
  std::string text = log.text();
  EXPECT_EQ(status, 413);
  EXPECT_EQ(over.body.bytes_read(), 0u);
  EXPECT_NE(text.find(testing::error_text("payload too large")), std::string::npos) << text;

  TestRequest exact("POST", "/", {}, std::string(8, 'a'));
  EXPECT_EQ(serve(exact).status(), 405);

  TestRequest chunked("POST", "/", {}, std::string(9, 'a'), /*chunked=*/true);
  EXPECT_EQ(serve(chunked).status(), 405);
  EXPECT_EQ(error_codes_, std::vector<std::string>{"413"});
}

TEST_F(RoadTest, ASecondRequestSeesNothingOfTheFirst) {
  settings_.Log.AccessLogs = false;
  serve("POST", "/fortnite.json?_method=PUT");  // 405, with ":ext" and form values
  serve("GET", "/fortnite.xml");
  RecordingWriter writer = serve("GET", "/fortnite");
  ASSERT_EQ(rendered_.size(), 2u);
  const Rendered& second = rendered_[1];
  EXPECT_EQ(second.ext, "");
  EXPECT_EQ(second.data, (std::map<std::string, std::string>{{"RouterPattern", "/fortnite"}}));
  EXPECT_TRUE(writer.statuses.empty());
  EXPECT_FALSE(writer.header().has("Content-Type"));
}

TEST_F(RoadTest, AFailureSkipsTheEndOfTheRoad) {
  settings_.Log.AccessLogs = true;
  std::string crash_log, answer_log;
  {
    CapturedOutput log;
    serve("MKCOL", "/");
    crash_log = log.text();
  }
  {
    CapturedOutput log;
    serve("POST", "/");
    answer_log = log.text();
  }
  EXPECT_EQ(failures_, std::vector<std::string>{"no handler for method MKCOL"});
  EXPECT_EQ(crash_log.find("[M]"), std::string::npos) << crash_log;
  EXPECT_NE(answer_log.find("\"POST / HTTP/1.1 405 0\""), std::string::npos) << answer_log;
}

TEST_F(RoadTest, StatisticsCountAnsweredRequestsByThePathAsSentAndWhatAnsweredThem) {
  stats::RequestStats stats;
  stats_ = &stats;
  static_step_ = [](context::Context& context) {
    if (context.request().path == "/static/site.css") context.write_body("file");
  };
  for (const char* target : {"/", "/?x=1", "//fortnite/", "/nothing", "/static/site.css", "*"}) {
    serve("GET", target);
  }
  serve("FOO", "/");
  serve("MKCOL", "/");  // a crash ends the road before its end

  std::string root_page, fort_page;
  routes_->for_each([&](const Route& route) {
    (route.pattern == "/" ? root_page : fort_page) = route.page.qualified_name();
    return false;
  });
  struct Expected {
    std::string method, path, controller;
    std::uint64_t count;
  };
  const std::vector<Expected> expected = {
      {"GET", "/", root_page, 2},
      {"GET", "//fortnite/", fort_page, 1},
      {"GET", "/nothing", "(none)", 1},
      {"GET", "/static/site.css", "(static)", 1},
      {"FOO", "/", "(none)", 1},
  };
  const std::vector<stats::StatsRow> rows = stats.rows();
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].method, expected[i].method) << i;
    EXPECT_EQ(rows[i].path, expected[i].path) << i;
    EXPECT_EQ(rows[i].controller, expected[i].controller) << i;
    EXPECT_EQ(rows[i].count, expected[i].count) << i;
    EXPECT_LE(rows[i].min, rows[i].max) << i;
  }
}

TEST_F(RoadTest, WithoutARecoverFunctionAFailureLeavesTheRoad) {
  settings_.RecoverFunc = nullptr;
  EXPECT_THROW(serve("MKCOL", "/"), std::runtime_error);
  // The context went back to the pool: the next request is served as usual.
  EXPECT_EQ(serve("POST", "/").status(), 405);
}

// The session value the answer's cookie carries.
std::string session_cookie(RecordingWriter& writer) {
  const std::string_view cookie = writer.header().get("Set-Cookie");
  const std::size_t equals = cookie.find('=');
  return std::string(cookie.substr(equals + 1, cookie.find(';') - equals - 1));
}

TEST_F(RoadTest, WithSessionsOnEveryRouteAndThe404PageStartOne) {
  use_sessions(memory_store());
  RecordingWriter page = serve("GET", "/fortnite");
  RecordingWriter missing = serve("GET", "/nothing");
  const std::string_view cookie = page.header().get("Set-Cookie");
  EXPECT_TRUE(cookie.starts_with("larch_session=")) << cookie;
  EXPECT_TRUE(missing.header().has("Set-Cookie"));
  EXPECT_EQ(error_codes_, std::vector<std::string>{"404"});
  ASSERT_EQ(rendered_.size(), 1u);
  EXPECT_EQ(rendered_[0].remembered, "");
}

TEST_F(RoadTest, WithSessionsOffNoneIsStarted) {
  RecordingWriter page = serve("GET", "/", {{"X-Remember", "x"}});
  EXPECT_FALSE(page.header().has("Set-Cookie"));
  ASSERT_EQ(rendered_.size(), 1u);
  EXPECT_EQ(rendered_[0].remembered, std::nullopt);
}

TEST_F(RoadTest, ASessionIsSavedAndReleasedBeforeThePanicGuardRuns) {
  use_sessions(memory_store());
  RecordingWriter crashed = serve("MKCOL", "/", {{"X-Remember", "ada"}});
  EXPECT_EQ(failures_, std::vector<std::string>{"no handler for method MKCOL"});
  EXPECT_EQ(session_in_guard_, false);

  const std::string cookie = "larch_session=" + session_cookie(crashed);
  RecordingWriter returning = serve("GET", "/", {{"Cookie", cookie}});
  EXPECT_FALSE(returning.header().has("Set-Cookie"));
  ASSERT_EQ(rendered_.size(), 1u);
  EXPECT_EQ(rendered_[0].remembered, "ada");
}

class BrokenStore final : public sessions::SessionStore {
 public:
  std::string start(std::string_view, sessions::Time) override {
    throw sessions::StoreError("session: create /var/sessions/x: no space left on device");
  }
  bool read(std::string_view, sessions::Time, sessions::Session&) override { return false; }
  std::optional<std::string> write(const sessions::Session&, sessions::Time) override {
    return std::nullopt;
  }
  void destroy(std::string_view) override {}
  void collect(sessions::Time) override {}
};

TEST_F(RoadTest, AFailingStoreGivesThe503PageAndAnErrorLineAndTheRoadGoesOn) {
  use_sessions(std::make_unique<BrokenStore>());
  std::string log;
  {
    CapturedOutput captured;
    serve("GET", "/");
    log = captured.text();
  }
  EXPECT_EQ(error_codes_, std::vector<std::string>{"503"});
  EXPECT_TRUE(rendered_.empty());
  EXPECT_NE(log.find("[E]"), std::string::npos) << log;
  EXPECT_NE(log.find("session: create /var/sessions/x: no space left on device"), std::string::npos)
      << log;
  EXPECT_EQ(serve("GET", "/fortnite").status(), 503);
}

}  // namespace
}  // namespace larch::router
