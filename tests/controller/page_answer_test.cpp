#include "framework/controller/page_answer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/media/inflate.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace larch::controller {
namespace {

using media::testing_support::Framing;
using media::testing_support::inflate_stream;
using testing::RecordingWriter;
using testing::TestRequest;

constexpr std::string_view page = "<p>a page long enough to be compressed</p>";

class PageAnswerTest : public ::testing::Test {
 protected:
  void answer(TestRequest& request) {
    context_.reset(writer_, request.request);
    prepare_(context_);
    answer_page(context_, compression_, page);
  }

  std::function<void(context::Context&)> prepare_ = [](context::Context&) {};
  const media::CompressionSettings compression_;
  RecordingWriter writer_;
  context::Context context_;
};

TEST_F(PageAnswerTest, PageGoesOutWithTypeAndLength) {
  TestRequest request("GET", "/", {{"Accept-Encoding", "gzip"}});
  answer(request);
  EXPECT_EQ(writer_.body, page);
  EXPECT_EQ(writer_.header().get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(writer_.header().get("Content-Length"), std::to_string(page.size()));
  EXPECT_FALSE(writer_.header().has("Content-Encoding"));
  EXPECT_TRUE(writer_.statuses.empty());
  EXPECT_EQ(writer_.status(), 200);
  EXPECT_TRUE(context_.started());
}

TEST_F(PageAnswerTest, ContentTypeSetEarlierStays) {
  TestRequest request("GET", "/");
  prepare_ = [](context::Context& context) {
    context.set_header("Content-Type", "application/xhtml+xml");
  };
  answer(request);
  EXPECT_EQ(writer_.header().get("Content-Type"), "application/xhtml+xml");
}

TEST_F(PageAnswerTest, PendingOutputStatusIsWrittenOnceAndCleared) {
  TestRequest request("GET", "/");
  prepare_ = [](context::Context& context) { context.set_output_status(201); };
  answer(request);
  EXPECT_EQ(writer_.statuses, std::vector<int>{201});
  EXPECT_EQ(context_.output_status(), 0);
  EXPECT_EQ(writer_.body, page);
}

TEST_F(PageAnswerTest, CompressedWhenTheContextCompressesAndTheRequestAccepts) {
  prepare_ = [](context::Context& context) { context.set_compress(true); };
  {
    TestRequest request("GET", "/", {{"Accept-Encoding", "gzip"}});
    answer(request);
    EXPECT_EQ(writer_.header().get("Content-Encoding"), "gzip");
    EXPECT_EQ(writer_.header().get("Content-Length"), std::to_string(writer_.body.size()));
    EXPECT_EQ(inflate_stream(writer_.body, Framing::gzip), page);
  }
  writer_.clear();
  {
    TestRequest request("GET", "/");
    answer(request);
    EXPECT_FALSE(writer_.header().has("Content-Encoding"));
    EXPECT_EQ(writer_.body, page);
  }
}

}  // namespace
}  // namespace larch::controller
