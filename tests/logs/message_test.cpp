#include "framework/logs/message.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace larch::logs {
namespace {

using core::Value;

struct MessageCase {
  const char* name;
  Value first;
  std::vector<Value> args;
  std::string expected;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MessageTextTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTextTest, FollowsTheMessageRule) {
  const MessageCase& c = GetParam();
  std::string out = "prefix:";
  append_message_text(out, Message(c.first), c.args);
  EXPECT_EQ(out, "prefix:" + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageTextTest,
    ::testing::Values(
        MessageCase{"text alone keeps its percent", Value("100% sure %d"), {}, "100% sure %d"},
        MessageCase{"text without percent gets a verb per argument",
                    Value("ListenAndServe: "),
                    {Value::error("address already in use")},
                    "ListenAndServe:  address already in use"},
        MessageCase{"two arguments", Value("open"), {Value("a.txt"), Value(3)}, "open a.txt 3"},
        MessageCase{"text with percent is the format",
                    Value("port %d of %s"),
                    {Value(8080), Value("host")},
                    "port 8080 of host"},
        MessageCase{"widths count characters", Value("[%-4s]"), {Value("µs")}, "[µs  ]"},
        MessageCase{"error alone gives its message", Value::error("boom 100%"), {}, "boom 100%"},
        MessageCase{"number alone", Value(42), {}, "42"},
        MessageCase{"error with arguments always gets verbs",
                    Value::error("failed"),
                    {Value(7)},
                    "failed 7"},
        MessageCase{"a non-text first value becomes the format",
                    Value::error("at %d"),
                    {Value(5)},
                    "at 5 %!v(MISSING)"}));

TEST(LogArgTest, ConvertsCallArguments) {
  const std::string owned = "owned";
  EXPECT_EQ(log_arg(owned).as_text(), "owned");
  EXPECT_EQ(log_arg(std::string_view("view")).kind(), core::Kind::Text);
  EXPECT_EQ(log_arg(std::runtime_error("bad thing")).kind(), core::Kind::Error);
  EXPECT_EQ(log_arg(std::runtime_error("bad thing")).as_text(), "bad thing");
  EXPECT_EQ(log_arg(std::make_error_code(std::errc::address_in_use)).as_text(),
            std::make_error_code(std::errc::address_in_use).message());
  EXPECT_EQ(log_arg(12u).as_uint(), 12u);
}

TEST(MessageTest, AnExceptionIsAnErrorValue) {
  std::string out;
  const core::Value args[] = {Value("x")};
  append_message_text(out, Message(std::runtime_error("disk full")), args);
  EXPECT_EQ(out, "disk full x");
}

TEST(MessageTest, CapturesTheCallSite) {
  const unsigned line = __LINE__ + 1;
  const Message message("text");
  EXPECT_EQ(message.where().line(), line);
  EXPECT_TRUE(std::string_view(message.where().file_name()).ends_with("message_test.cpp"));
}

}  // namespace
}  // namespace larch::logs
