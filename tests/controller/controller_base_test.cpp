#include "framework/controller/controller_base.h"

#include <gtest/gtest.h>

#include "framework/controller/page.h"
#include "framework/core/failure.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace larch::controller {
namespace {

using testing::RecordingWriter;
using testing::TestRequest;

class BlankPage : public Page<BlankPage> {};

class ControllerBaseTest : public ::testing::Test {
 protected:
  ControllerBaseTest() {
    services_.settings = &settings_;
    services_.has_error_page = [](std::string_view code) { return code == "404"; };
    context_.reset(writer_, request_.request);
    page_.set_up(context_, "BlankPage", "GET", page_, services_);
  }

  settings::Settings settings_ = settings::build_defaults();
  Services services_;
  TestRequest request_{"GET", "/"};
  RecordingWriter writer_;
  context::Context context_;
  BlankPage page_;
};

TEST_F(ControllerBaseTest, SetUpGivesTheRequestsState) {
  context_.set_data(core::Value::static_text("RouterPattern"), core::Value::static_text("/"));
  page_.set_template_name("stale.tpl");
  page_.set_render_enabled(false);
  page_.set_up(context_, "BlankPage", "POST", page_, services_);
  EXPECT_EQ(&page_.context(), &context_);
  EXPECT_EQ(&page_.data(), &context_.data());
  EXPECT_EQ(page_.controller_and_action(), (std::pair<std::string_view, std::string_view>{
                                               "BlankPage", "POST"}));
  EXPECT_EQ(&page_.page(), &page_);
  EXPECT_EQ(page_.template_name(), "");
  EXPECT_EQ(page_.template_extension(), "tpl");
  EXPECT_TRUE(page_.render_enabled());
  EXPECT_EQ(page_.layout(), "");
  EXPECT_EQ(page_.layout_sections(), nullptr);
}

TEST_F(ControllerBaseTest, AbortToACodeWithAPageRaisesItAndWritesNothing) {
  try {
    page_.abort_with_code("404");
    FAIL() << "abort returned";
  } catch (const core::Failure& failure) {
    EXPECT_EQ(failure.value(), core::Value("404"));
  }
  EXPECT_EQ(context_.output_status(), 404);
  EXPECT_FALSE(writer_.touched());
}

TEST_F(ControllerBaseTest, AbortWithoutAPageWritesTheCodeAndStops) {
  struct Case {
    const char* code;
    int status;
  };
  for (Case c : {Case{"418", 418}, Case{"oops", 200}}) {
    SCOPED_TRACE(c.code);
    RecordingWriter writer;
    context_.reset(writer, request_.request);
    page_.set_up(context_, "BlankPage", "GET", page_, services_);
    EXPECT_THROW(page_.abort_with_code(c.code), core::StopSignal);
    EXPECT_EQ(writer.statuses, std::vector<int>{c.status});
    EXPECT_EQ(writer.body, c.code);
    EXPECT_EQ(context_.output_status(), c.status);
  }
}

TEST_F(ControllerBaseTest, StopRequestRaisesTheStopSignal) {
  EXPECT_THROW(page_.stop_request(), core::StopSignal);
  EXPECT_FALSE(writer_.touched());
}

TEST_F(ControllerBaseTest, RenderingIsSkippedWhenTheRenderFlagIsOff) {
  int renders = 0;
  services_.render = [&](ControllerBase&) -> std::optional<std::string> {
    ++renders;
    return "failed";
  };
  EXPECT_EQ(page_.render(), "failed");
  page_.set_render_enabled(false);
  EXPECT_EQ(page_.render(), std::nullopt);
  EXPECT_EQ(renders, 1);
}

}  // namespace
}  // namespace larch::controller
