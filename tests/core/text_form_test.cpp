#include "framework/core/text_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace larch::core {
namespace {

using namespace std::chrono_literals;

struct TextCase {
  const char* name;
  Value value;
  std::string expected;
};

class TextFormTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFormTest, PrintsTheDefaultForm) {
  EXPECT_EQ(to_text(GetParam().value), GetParam().expected);
}

Time at(std::chrono::sys_days day, std::chrono::nanoseconds since_midnight, int offset) {
  return Time{day + since_midnight - std::chrono::seconds(offset), offset};
}

const TextCase text_cases[] = {
    {"nil", Value(), "<nil>"},
    {"true", Value(true), "true"},
    {"false", Value(false), "false"},
    {"int", Value(-42), "-42"},
    {"int_min", Value(std::numeric_limits<long long>::min()), "-9223372036854775808"},
    {"uint_max", Value(std::numeric_limits<unsigned long long>::max()), "18446744073709551615"},
    {"text", Value("a <b> %v"), "a <b> %v"},
    {"html_unchanged", Value(Kind::Html, "<b>x</b>"), "<b>x</b>"},
    {"url_unchanged", Value(Kind::URL, "/a?b=c&d"), "/a?b=c&d"},
    {"static_text", Value::static_text("lit"), "lit"},
    {"error_message", Value::error("dir open err"), "dir open err"},
    {"float_integral", Value(3.0), "3"},
    {"float_half", Value(1.5), "1.5"},
    {"float_inf", Value(std::numeric_limits<double>::infinity()), "+Inf"},
    {"complex", Value(std::complex<double>(1, 2)), "(1+2i)"},
    {"complex_negative_imag", Value(std::complex<double>(1.5, -0.5)), "(1.5-0.5i)"},
    {"list", Value(List{Value("a"), Value(1), Value(true)}), "[a 1 true]"},
    {"empty_list", Value(List{}), "[]"},
    {"nested_list", Value(List{Value(List{Value(1), Value(2)}), Value()}), "[[1 2] <nil>]"},
    {"map_sorted_by_key", Value(Map{{Value("b"), Value(2)}, {Value("a"), Value(1)}}),
     "map[a:1 b:2]"},
    {"map_int_keys_numeric_order", Value(Map{{Value(10), Value("x")}, {Value(9), Value("y")}}),
     "map[9:y 10:x]"},
    {"empty_map", Value(Map{}), "map[]"},
    {"record", Value(Record{"User", {{"Name", Value("ann"), ""}, {"Age", Value(7), ""}}}),
     "{ann 7}"},
    {"time_utc", Value(at(std::chrono::sys_days{2026y / 12 / 19}, 16h + 4min + 7s, 0)),
     "2026-12-19 16:04:07 +0000 UTC"},
    {"time_fraction_trimmed",
     Value(at(std::chrono::sys_days{2006y / 1 / 2}, 15h + 4min + 5s + 120ms, -7 * 3600)),
     "2006-01-02 15:04:05.12 -0700"},
    {"time_nanoseconds",
     Value(at(std::chrono::sys_days{1970y / 1 / 1}, 1ns, 5 * 3600 + 30 * 60)),
     "1970-01-01 00:00:00.000000001 +0530"},
    {"time_before_epoch", Value(at(std::chrono::sys_days{1900y / 3 / 1}, 0s, 0)),
     "1900-03-01 00:00:00 +0000 UTC"},
    {"empty_function", Value::function(Function{}), "<nil>"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, TextFormTest, ::testing::ValuesIn(text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextFormTest, FunctionPrintsAnAddressThatDiffersPerFunction) {
  const Value f = Value::function([](std::span<const Value>) { return Value(); });
  const Value g = Value::function([](std::span<const Value>) { return Value(); });
  const std::string text = to_text(f);
  ASSERT_GT(text.size(), 2u);
  EXPECT_EQ(text.substr(0, 2), "0x");
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef", 2), std::string::npos);
  EXPECT_EQ(to_text(f), text);
  EXPECT_NE(to_text(g), text);
}

TEST(TextFormTest, AppendsWithoutTouchingWhatIsThere) {
  std::string out = "x=";
  append_text(out, Value(List{Value(1.5), Value("y")}));
  EXPECT_EQ(out, "x=[1.5 y]");
}

}  // namespace
}  // namespace larch::core
