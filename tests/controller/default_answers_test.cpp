#include "framework/controller/default_answers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace larch::controller {
namespace {

using testing::RecordingWriter;
using testing::TestRequest;

TEST(MethodNotAllowedTest, PlainTextWithoutALengthOfItsOwn) {
  TestRequest request("POST", "/");
  RecordingWriter writer;
  context::Context context;
  context.reset(writer, request.request);
  writer.header().set("Content-Length", "999");
  writer.header().set("Server", "larch");  // set earlier on the road; it stays
  answer_method_not_allowed(context);

  EXPECT_EQ(writer.statuses, std::vector<int>{405});
  EXPECT_EQ(writer.body, "Method Not Allowed\n");
  EXPECT_EQ(writer.body.size(), 19u);
  EXPECT_FALSE(writer.header().has("Content-Length"));
  EXPECT_EQ(writer.header().get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(writer.header().get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(writer.header().get("Server"), "larch");
  EXPECT_FALSE(writer.header().has("Allow"));
  EXPECT_EQ(context.written_status(), 405);
}

TEST(TraceEchoTest, EchoesTheRequestLineAndOneLinePerValue) {
  TestRequest request("TRACE", "/fortnite?x=1",
                      {{"X-Twice", "first"},
                       {"cookie", "session=secret"},
                       {"Authorization", "Basic abc"},
                       {"Proxy-Authorization", "Basic def"},
                       {"x-twice", "second"},
                       {"Accept", "*/*"}});
  request.request.proto = "HTTP/1.0";
  RecordingWriter writer;
  context::Context context;
  context.reset(writer, request.request);
  answer_trace(context);

  // The test request holds its fields in the order received.
  EXPECT_EQ(writer.body,
            "\r\nTRACE /fortnite?x=1 HTTP/1.0"
            "\r\nX-Twice: first"
            "\r\nX-Twice: second"
            "\r\nAccept: */*\r\n");
  EXPECT_TRUE(writer.statuses.empty());
  EXPECT_EQ(context.written_status(), 0);
  EXPECT_TRUE(context.started());
  EXPECT_EQ(writer.header().get("Content-Type"), "message/http");
  EXPECT_EQ(writer.header().get("Content-Length"), std::to_string(writer.body.size()));
  EXPECT_EQ(writer.header().get("Cache-Control"), "no-cache, no-store, must-revalidate");
}

TEST(TraceEchoTest, AnAbsoluteTargetIsEchoedAsItStood) {
  TestRequest request("TRACE", "http://example.test/fortnite");
  RecordingWriter writer;
  context::Context context;
  context.reset(writer, request.request);
  answer_trace(context);
  EXPECT_EQ(writer.body, "\r\nTRACE http://example.test/fortnite HTTP/1.1\r\n");
}

}  // namespace
}  // namespace larch::controller
