#include "framework/controller/render_step.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/controller/page.h"
#include "tests/support/captured_output.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"
#include "tests/templates/set/template_set_fixture.h"

namespace larch::controller {
namespace {

using testing::CapturedOutput;
using testing::RecordingWriter;
using testing::TestRequest;

class BlankPage : public Page<BlankPage> {};

// A page controller set up for GET "/" over a view tree's template set.
class RenderStepTest : public ::testing::Test {
 protected:
  RenderStepTest() {
    settings_.WebConfig.ViewsPath = tree_.path("views");
    services_.settings = &settings_;
    context_.reset(writer_, request_.request);
    page_.set_up(context_, "BlankPage", "GET", page_, services_);
  }

  void start() { ASSERT_FALSE(set_.template_hook(settings_.WebConfig.ViewsPath)); }

  templates::testing::ViewTree tree_;
  templates::TemplateSet set_;
  const media::CompressionSettings compression_;
  settings::Settings settings_ = settings::build_defaults();
  Services services_;
  TestRequest request_{"GET", "/"};
  RecordingWriter writer_;
  context::Context context_;
  BlankPage page_;
};

TEST_F(RenderStepTest, AnswersWithThePageOfTheResolvedName) {
  tree_.write("views/blankpage/get.tpl", "<p>{{.Who}}</p>");
  start();
  context_.set_data(core::Value("Who"), core::Value("<you>"));
  ASSERT_FALSE(render_from(set_, compression_, page_));
  EXPECT_EQ(page_.template_name(), "blankpage/get.tpl");
  EXPECT_EQ(writer_.body, "<p>&lt;you&gt;</p>");
  EXPECT_EQ(writer_.header().get("Content-Length"), std::to_string(writer_.body.size()));
}

TEST_F(RenderStepTest, RenderingOffWritesNothing) {
  start();
  page_.set_render_enabled(false);
  EXPECT_FALSE(render_from(set_, compression_, page_));  // would crash: no such template
  EXPECT_FALSE(writer_.touched());
  EXPECT_FALSE(context_.started());
}

TEST_F(RenderStepTest, ExecutionFailureWritesNothingAtAll) {
  tree_.write("views/index.tpl", "a long partial page before {{len 3}} the failure");
  start();
  page_.set_template_name("index.tpl");
  CapturedOutput log;
  const auto failure = render_from(set_, compression_, page_);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("execution error in index.tpl"), std::string::npos) << *failure;
  EXPECT_FALSE(writer_.touched());
  EXPECT_TRUE(writer_.header().empty());
  EXPECT_FALSE(context_.started());
}

}  // namespace
}  // namespace larch::controller
