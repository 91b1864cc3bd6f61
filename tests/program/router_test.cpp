#include "routers/router.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/text_form.h"
#include "framework/router/road.h"
#include "framework/server/application.h"
#include "tests/support/recording_writer.h"
#include "tests/support/run_sync.h"
#include "tests/support/test_request.h"

namespace routers {
namespace {

using larch::testing::RecordingWriter;
using larch::testing::TestRequest;

struct Rendered {
  std::string controller;
  std::string template_name;
  std::map<std::string, std::string> data;
};

// The program's routes on a road whose render step records what it was asked
// to render.
class ProgramRoadTest : public ::testing::Test {
 protected:
  ProgramRoadTest() : app_(settings_, configuration_) {
    settings_.RecoverFunc = [](larch::context::Context& context, const larch::settings::Settings&) {
      context.write_status(500);
    };
    init(app_);
    larch::router::RoadHooks hooks;
    hooks.error_answer = [](std::string_view, larch::context::Context& context) {
      context.write_status(404);
    };
    hooks.services.settings = &settings_;
    hooks.services.render =
        [this](larch::controller::ControllerBase& page) -> std::optional<std::string> {
      Rendered rendered{std::string(page.controller_and_action().first),
                        std::string(page.template_name()),
                        {}};
      for (const auto& [key, value] : page.data()) {
        rendered.data[larch::core::to_text(key)] = larch::core::to_text(value);
      }
      std::lock_guard guard(mutex_);
      rendered_.push_back(std::move(rendered));
      return std::nullopt;
    };
    road_.emplace(settings_, app_.routes(), std::move(hooks));
  }

  RecordingWriter serve(std::string method, std::string target) {
    TestRequest request(std::move(method), std::move(target));
    RecordingWriter writer;
    larch::testing::run_sync(road_->handle(writer, request.request));
    return writer;
  }

  larch::settings::Settings settings_ = larch::settings::build_defaults();
  const larch::settings::Configuration configuration_;
  larch::server::Application app_;
  std::optional<larch::router::RequestRoad> road_;
  std::mutex mutex_;
  std::vector<Rendered> rendered_;
};

const std::map<std::string, std::string> index_data{
    {"RouterPattern", "/"}, {"Website", "larch.dev"}, {"Email", "hello@larch.dev"}};
const std::map<std::string, std::string> fortnite_data{
    {"RouterPattern", "/fortnite"}, {"fort", "nite"}, {"nite", "fort"}, {"testarray", "hi"}};

TEST_F(ProgramRoadTest, RegistersTheTwoPagesForEveryAcceptedMethod) {
  EXPECT_EQ(app_.routes().size(), 2u);
  larch::context::RouteParams params;
  for (std::string_view method : larch::router::accepted_methods) {
    SCOPED_TRACE(method);
    const auto* root = app_.routes().find(method, "/", params);
    const auto* fortnite = app_.routes().find(method, "/fortnite", params);
    ASSERT_TRUE(root && fortnite);
    EXPECT_EQ(root->pattern, "/");
    EXPECT_EQ(root->page.name(), "MainController");
    EXPECT_EQ(fortnite->pattern, "/fortnite");
    EXPECT_EQ(fortnite->page.name(), "FortniteController");
  }
}

TEST_F(ProgramRoadTest, GetRendersEachPageWithExactlyItsData) {
  struct Case {
    const char* target;
    const char* controller;
    const char* template_name;
    const std::map<std::string, std::string>* data;
  };
  const Case cases[] = {
      {"/", "MainController", "index.tpl", &index_data},
      {"/fortnite", "FortniteController", "fortnite.tpl", &fortnite_data},
      {"/fortnite/", "FortniteController", "fortnite.tpl", &fortnite_data},
      {"/fortnite.json", "FortniteController", "fortnite.tpl", &fortnite_data},
      {"/fortnite/..", "MainController", "index.tpl", &index_data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    rendered_.clear();
    RecordingWriter writer = serve("GET", c.target);
    ASSERT_EQ(rendered_.size(), 1u);
    EXPECT_EQ(rendered_[0].controller, c.controller);
    EXPECT_EQ(rendered_[0].template_name, c.template_name);
    EXPECT_EQ(rendered_[0].data, *c.data);
    EXPECT_FALSE(writer.touched());
  }
}

TEST_F(ProgramRoadTest, OtherMethodsGetTheBaseAnswers) {
  for (const char* target : {"/", "/fortnite"}) {
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "HEAD"}) {
      SCOPED_TRACE(std::string(method) + " " + target);
      RecordingWriter writer = serve(method, target);
      EXPECT_EQ(writer.statuses, std::vector<int>{405});
      EXPECT_EQ(writer.body, "Method Not Allowed\n");
    }
    RecordingWriter trace = serve("TRACE", target);
    EXPECT_TRUE(trace.statuses.empty());
    EXPECT_EQ(trace.header().get("Content-Type"), "message/http");
    for (const char* method :
         {"CONNECT", "MKCOL", "COPY", "MOVE", "PROPFIND", "PROPPATCH", "LOCK", "UNLOCK"}) {
      SCOPED_TRACE(std::string(method) + " " + target);
      EXPECT_EQ(serve(method, target).statuses, std::vector<int>{500});
    }
  }
  EXPECT_TRUE(rendered_.empty());
}

TEST_F(ProgramRoadTest, AutoRenderOffRendersNothing) {
  settings_.WebConfig.AutoRender = false;
  RecordingWriter writer = serve("GET", "/");
  EXPECT_TRUE(rendered_.empty());
  EXPECT_FALSE(writer.touched());
}

TEST_F(ProgramRoadTest, RequestsInARowShareNoData) {
  serve("GET", "/");
  serve("GET", "/fortnite");
  serve("GET", "/");
  ASSERT_EQ(rendered_.size(), 3u);
  EXPECT_EQ(rendered_[1].data, fortnite_data);
  EXPECT_EQ(rendered_[2].data, index_data);
}

TEST_F(ProgramRoadTest, RequestsAtTheSameTimeShareNoData) {
  constexpr int rounds = 200;
  auto client = [this](const char* target) {
    for (int i = 0; i < rounds; ++i) serve("GET", target);
  };
  {
    std::jthread root(client, "/");
    std::jthread fortnite(client, "/fortnite");
  }
  ASSERT_EQ(rendered_.size(), 2u * rounds);
  for (const Rendered& rendered : rendered_) {
    EXPECT_EQ(rendered.data, rendered.controller == "MainController" ? index_data : fortnite_data);
  }
}

}  // namespace
}  // namespace routers
