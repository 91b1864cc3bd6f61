#include "framework/admin/admin_pages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "framework/controller/page.h"
#include "framework/server/road_hooks.h"
#include "tests/support/recording_writer.h"
#include "tests/support/run_sync.h"
#include "tests/support/test_request.h"

namespace larch::admin {
namespace {

using namespace std::chrono_literals;
using testing::RecordingWriter;
using testing::TestRequest;

class ShopPage : public controller::Page<ShopPage> {};

// The application's main server, serving on a loopback port from a thread
// of its own until close().
class MainServer {
 public:
  explicit MainServer(server::Application& app)
      : server_(app.configure_server(server::road_hooks(app))) {
    http::ListenResult listening = server_.listen("127.0.0.1:0", http::Network::tcp4);
    if (!listening.listener) throw std::runtime_error(listening.error);
    serving_ = std::thread([this, listener = std::move(*listening.listener)]() mutable {
      server_.serve(std::move(listener));
    });
    for (int i = 0; i < 500 && !app.serving(); ++i) std::this_thread::sleep_for(1ms);
  }
  MainServer(const MainServer&) = delete;
  MainServer& operator=(const MainServer&) = delete;
  ~MainServer() { close(); }

  http::Server& server() { return server_; }
  void close() {
    if (!serving_.joinable()) return;
    server_.close();
    serving_.join();
  }

 private:
  http::Server& server_;
  std::thread serving_;
};

class AdminPagesTest : public ::testing::Test {
 protected:
  AdminPagesTest() {
    settings_.Listen.EnableAdmin = true;
    settings_.WebConfig.XSRFKey = "never-shown";
    app_.emplace(settings_, configuration_);
    app_->router("/shop", std::make_unique<ShopPage>());
    app_->request_stats()->record("GET", "/shop", "ShopPage", 3ms);
    app_->request_stats()->record("GET", "/shop", "ShopPage", 1ms);
    pages_.emplace(*app_);
  }

  RecordingWriter get(std::string target, std::string method = "GET") {
    TestRequest request(std::move(method), std::move(target));
    RecordingWriter writer;
    testing::run_sync(pages_->handle(writer, request.request));
    return writer;
  }

  settings::Settings settings_ = settings::build_defaults();
  const settings::Configuration configuration_;
  std::optional<server::Application> app_;
  std::optional<AdminPages> pages_;
};

TEST_F(AdminPagesTest, EachPageHasItsStatusTypeAndForm) {
  struct Case {
    const char* target;
    int status;
    const char* type;
    const char* part;  // a piece of the body that shows its form
  };
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<a href=\"/metrics\">"},
      {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8",
       "larch_http_requests_total{method=\"GET\",path=\"/shop\",controller=\"ShopPage\"} 2\n"},
      {"/stats", 200, "text/html; charset=utf-8", "<td>/shop</td><td>ShopPage</td><td>2</td>"},
      {"/stats?format=json", 200, "application/json", "\"count\":2"},
      {"/stats?sort=count", 200, "text/html; charset=utf-8", "count &#9660;"},
      {"/settings", 200, "text/html; charset=utf-8", "<td>Listen.EnableAdmin</td>"},
      {"/settings?format=json", 200, "application/json", "\"XSRFKey\":\"******\""},
      {"/routes", 200, "text/html; charset=utf-8", "<td>/shop</td>"},
      {"/nothing", 404, "text/plain; charset=utf-8", "404 page not found\n"},
      {"/stats/", 404, "text/plain; charset=utf-8", "404 page not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RecordingWriter answer = get(c.target);
    EXPECT_EQ(answer.status(), c.status);
    EXPECT_EQ(answer.header().get("Content-Type"), c.type);
    EXPECT_EQ(answer.header().get("Content-Length"), std::to_string(answer.body.size()));
    EXPECT_NE(answer.body.find(c.part), std::string::npos) << answer.body;
    EXPECT_EQ(answer.body.find("never-shown"), std::string::npos);
  }
  EXPECT_TRUE(nlohmann::json::parse(get("/stats?format=json").body).is_array());
  EXPECT_TRUE(nlohmann::json::parse(get("/settings?format=json").body).is_object());
}

TEST_F(AdminPagesTest, OnlyGetAndHeadAreAnswered) {
  EXPECT_EQ(get("/stats", "HEAD").status(), 200);
  RecordingWriter post = get("/stats", "POST");
  EXPECT_EQ(post.status(), 405);
  EXPECT_EQ(post.header().get("Allow"), "GET, HEAD");
}

TEST_F(AdminPagesTest, TheHealthCheckFollowsTheMainServersListeners) {
  RecordingWriter before = get("/healthcheck");
  EXPECT_EQ(before.status(), 503);
  EXPECT_EQ(before.header().get("Content-Type"), "text/plain; charset=utf-8");

  MainServer main(*app_);
  RecordingWriter during = get("/healthcheck");
  main.close();

  EXPECT_EQ(during.status(), 200);
  EXPECT_EQ(during.body, "ok\n");
  EXPECT_EQ(get("/healthcheck").status(), 503);
}

TEST_F(AdminPagesTest, TheHealthCheckAnswers503WhileTheMainServerDrains) {
  MainServer main(*app_);
  const int serving = get("/healthcheck").status();
  // Graceful mode stops accepting before it drains; serve() goes on until close().
  main.server().stop_accepting();
  RecordingWriter draining = get("/healthcheck");

  EXPECT_EQ(serving, 200);
  EXPECT_EQ(draining.status(), 503);
  EXPECT_EQ(draining.body, "not serving\n");
}

}  // namespace
}  // namespace larch::admin
