#include "framework/context/context.h"

#include <gtest/gtest.h>

#include "framework/context/context_pool.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace larch::context {
namespace {

using core::Value;
using testing::RecordingWriter;
using testing::TestRequest;

// A context reset for a plain GET of "/".
class ContextTest : public ::testing::Test {
 protected:
  ContextTest() { context.reset(writer, request.request); }

  TestRequest request{"GET", "/"};
  RecordingWriter writer;
  Context context;
};

TEST_F(ContextTest, TheFirstStatusWins) {
  context.write_status(404);
  context.write_status(500);
  EXPECT_EQ(writer.statuses, std::vector<int>{404});
  EXPECT_EQ(context.written_status(), 404);
  EXPECT_TRUE(context.started());
}

TEST_F(ContextTest, ABodyAloneStartsTheAnswerWithoutAWrittenStatus) {
  context.write_body("page");
  EXPECT_TRUE(context.started());
  EXPECT_EQ(context.written_status(), 0);
  EXPECT_EQ(writer.status(), 200);
  // A later status is still the first one written through the context.
  context.write_status(404);
  EXPECT_EQ(context.written_status(), 404);
}

TEST_F(ContextTest, SetHeaderReplacesUnderTheCanonicalName) {
  writer.header().add("Content-Type", "a");
  writer.header().add("Content-Type", "b");
  context.set_header("content-type", "text/plain");
  EXPECT_EQ(writer.header().values("Content-Type"), std::vector<std::string_view>{"text/plain"});
}

TEST_F(ContextTest, TemplateDataIsMadeWhenFirstUsed) {
  EXPECT_FALSE(context.has_data());
  context.set_data(Value::static_text("k"), Value::static_text("v"));
  EXPECT_TRUE(context.has_data());
  // Rendering wraps the very map the handlers filled, without a copy.
  Value wrapped(context.shared_data());
  EXPECT_EQ(&wrapped.as_map(), &context.data());
  EXPECT_EQ(*wrapped.as_map().find(std::string_view("k")), Value("v"));
}

TEST_F(ContextTest, ResetLeavesNothingOfTheLastRequest) {
  TestRequest first("POST", "/a");
  RecordingWriter first_writer;
  context.reset(first_writer, first.request);
  context.write_status(405);
  context.set_output_status(422);
  context.set_compress(true);
  context.params().set(":ext", "json");
  context.set_data(Value::static_text("Website"), Value::static_text("x"));
  context.form().values().add("_method", std::string_view("PUT"));
  context.form_token() = "token";

  TestRequest second("GET", "/b");
  RecordingWriter second_writer;
  context.reset(second_writer, second.request);
  EXPECT_FALSE(context.started());
  EXPECT_EQ(context.written_status(), 0);
  EXPECT_EQ(context.output_status(), 0);
  EXPECT_FALSE(context.compress());
  EXPECT_TRUE(context.params().empty());
  EXPECT_FALSE(context.has_data());
  EXPECT_TRUE(context.data().empty());
  EXPECT_TRUE(context.form().values().empty());
  EXPECT_TRUE(context.form_token().empty());
  EXPECT_EQ(&context.request(), &second.request);
  context.write_status(200);
  EXPECT_TRUE(first_writer.statuses == std::vector<int>{405});
}

TEST_F(ContextTest, DataStillHeldByAnEarlierRequestIsNotReused) {
  context.set_data(Value::static_text("RouterPattern"), Value::static_text("/"));
  Value kept(context.shared_data());  // outlives its request

  context.reset(writer, request.request);
  context.set_data(Value::static_text("RouterPattern"), Value::static_text("/fortnite"));
  EXPECT_EQ(*kept.as_map().find(std::string_view("RouterPattern")), Value("/"));
  EXPECT_EQ(kept.as_map().size(), 1u);
}

TEST(ContextPoolTest, AReturnedContextServesTheNextRequest) {
  ContextPool pool;
  TestRequest request("GET", "/");
  RecordingWriter writer;
  Context* first = nullptr;
  {
    auto lease = pool.take(writer, request.request);
    first = &*lease;
    lease->set_data(Value::static_text("Website"), Value::static_text("x"));
  }
  EXPECT_EQ(pool.idle(), 1u);
  auto lease = pool.take(writer, request.request);
  EXPECT_EQ(&*lease, first);
  EXPECT_EQ(pool.idle(), 0u);
  EXPECT_FALSE(lease->has_data());
  // Two requests at once get two contexts.
  auto other = pool.take(writer, request.request);
  EXPECT_NE(&*other, first);
}

}  // namespace
}  // namespace larch::context
