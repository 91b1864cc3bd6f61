#include "framework/core/formatter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace larch::core {
namespace {

struct FormatCase {
  const char* format;
  std::vector<Value> args;
  std::string expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.format << '"'; }

class FormatterTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatterTest, Formats) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(core::format(c.format, c.args), c.expected);
}

const double inf = std::numeric_limits<double>::infinity();

const FormatCase text_cases[] = {
    {"plain %% text", {}, "plain % text"},
    {"%s|%v", {Value("a"), Value("b")}, "a|b"},
    {"[%15s]", {Value("127.0.0.1")}, "[      127.0.0.1]"},
    {"[%-7s]", {Value("GET")}, "[GET    ]"},
    // Widths count characters, not bytes, and never cut.
    {"[%6s]", {Value("héllo")}, "[ héllo]"},
    {"[%-7s]", {Value("µs€")}, "[µs€    ]"},
    {"[%13s]", {Value("512.3µs")}, "[      512.3µs]"},
    {"[%-7s]", {Value("PROPFIND")}, "[PROPFIND]"},
    {"[%3s]", {Value("日本語テキスト")}, "[日本語テキスト]"},
    {"[%05s]", {Value("ab")}, "[   ab]"},
    {"[%.2s]", {Value("日本語")}, "[日本]"},
    {"[%*s]", {Value(4), Value("x")}, "[   x]"},
    {"[%*s]", {Value(-4), Value("x")}, "[x   ]"},
    {"[%-*s]", {Value(3), Value("x")}, "[x  ]"},
    {"[%.*s]", {Value(1), Value("xyz")}, "[x]"},
    {"%s", {Value(Kind::Html, "<b>")}, "<b>"},
    {"%s", {Value::error("boom")}, "boom"},
    {"%q", {Value("say \"hi\"\\")}, "\"say \\\"hi\\\"\\\\\""},
    {"%q", {Value("tab\tnl\ncr\r")}, "\"tab\\tnl\\ncr\\r\""},
    {"%q", {Value("\x01\x7f")}, "\"\\x01\\x7f\""},
    {"%q", {Value("bad\xff")}, "\"bad\\xff\""},
    {"%q", {Value("héllo 日本")}, "\"héllo 日本\""},
    {"%q", {Value("nb\u00a0sp\u200b")}, "\"nb\\u00a0sp\\u200b\""},
    {"%+q", {Value("héllo")}, "\"h\\u00e9llo\""},
    {"%#q", {Value("raw \"x\"")}, "`raw \"x\"`"},
    {"%#q", {Value("has`tick")}, "\"has`tick\""},
    {"[%8q]", {Value("é")}, "[     \"é\"]"},
    {"%x", {Value("hi\xff")}, "6869ff"},
    {"%X", {Value("hi")}, "6869"},
    {"% x", {Value("abc")}, "61 62 63"},
    {"%#x", {Value("ab")}, "0x6162"},
    {"%t %v", {Value(true), Value(false)}, "true false"},
    {"[%-6t]", {Value(true)}, "[true  ]"},
    {"%v %s", {Value(), Value(List{Value("a"), Value()})}, "<nil> [a %!s(<nil>)]"},
};
INSTANTIATE_TEST_SUITE_P(Text, FormatterTest, ::testing::ValuesIn(text_cases));

const FormatCase integer_cases[] = {
    {"%d %v", {Value(-42), Value(7u)}, "-42 7"},
    {"[%5d|%-5d|%05d]", {Value(42), Value(42), Value(-42)}, "[   42|42   |-0042]"},
    {"[%+d|% d|%+d]", {Value(5), Value(5), Value(-5)}, "[+5| 5|-5]"},
    {"[%.3d|%6.3d|%.0d]", {Value(7), Value(-7), Value(0)}, "[007|  -007|]"},
    {"[%-05d]", {Value(3)}, "[3    ]"},
    {"%b %o %O %x %X", {Value(5), Value(8), Value(8), Value(255), Value(255)},
     "101 10 0o10 ff FF"},
    {"%#b %#o %#x %#X", {Value(5), Value(8), Value(255), Value(255)}, "0b101 010 0xff 0XFF"},
    {"[%#08x]", {Value(255)}, "[0x0000ff]"},
    {"%x", {Value(-255)}, "-ff"},
    {"%d", {Value(std::numeric_limits<long long>::min())}, "-9223372036854775808"},
    {"%x", {Value(std::numeric_limits<unsigned long long>::max())}, "ffffffffffffffff"},
    {"%c%c", {Value(0x65e5), Value(65)}, "日A"},
    {"%c", {Value(-1)}, "\uFFFD"},
    {"%q %q", {Value(39), Value(10)}, "'\\'' '\\n'"},
    {"%U", {Value(0x1F600)}, "U+1F600"},
    {"%U", {Value(65)}, "U+0041"},
    {"[%+v|%#v]", {Value(5), Value(5)}, "[5|5]"},
    {"[%05v]", {Value(42)}, "[00042]"},
};
INSTANTIATE_TEST_SUITE_P(Integers, FormatterTest, ::testing::ValuesIn(integer_cases));

const FormatCase float_cases[] = {
    {"%f", {Value(3.14159)}, "3.141590"},
    {"%.2f|%.0f|%.f", {Value(2.345), Value(2.5), Value(3.7)}, "2.35|2|4"},
    {"[%8.3f|%-8.2f|%08.3f]", {Value(3.14159), Value(2.5), Value(-3.14159)},
     "[   3.142|2.50    |-003.142]"},
    {"[%+.1f|% .1f]", {Value(1.0), Value(1.0)}, "[+1.0| 1.0]"},
    {"%e|%.2e|%E", {Value(1234.5678), Value(0.000123), Value(1e100)},
     "1.234568e+03|1.23e-04|1.000000E+100"},
    {"%g|%g|%g|%.3g|%.3g|%G", {Value(1.5), Value(1e21), Value(100000.0), Value(1234.0),
                               Value(0.0001234), Value(1e-7)},
     "1.5|1e+21|100000|1.23e+03|0.000123|1E-07"},
    {"%v|%.3v", {Value(2.0), Value(3.14159)}, "2|3.14"},
    {"[%6v]", {Value(1.5)}, "[   1.5]"},
    {"%f %v %v", {Value(inf), Value(-inf), Value(std::numeric_limits<double>::quiet_NaN())},
     "+Inf -Inf NaN"},
    {"[%06f|%+f|%+v]",
     {Value(inf), Value(std::numeric_limits<double>::quiet_NaN()),
      Value(std::numeric_limits<double>::quiet_NaN())},
     "[  +Inf|+NaN|NaN]"},
    {"%.2f", {Value(std::complex<double>(1, -2))}, "(1.00-2.00i)"},
    {"%v", {Value(std::complex<double>(0.5, 2))}, "(0.5+2i)"},
    {"%.1f", {Value(1e22)}, "10000000000000000000000.0"},
};
INSTANTIATE_TEST_SUITE_P(Floats, FormatterTest, ::testing::ValuesIn(float_cases));

const FormatCase composite_cases[] = {
    {"%v", {Value(List{Value(1), Value("a")})}, "[1 a]"},
    // Verbs and widths apply to each element.
    {"%d", {Value(List{Value(1), Value(2)})}, "[1 2]"},
    {"%3d", {Value(List{Value(1), Value(2)})}, "[  1   2]"},
    {"%q", {Value(List{Value("a"), Value("b")})}, "[\"a\" \"b\"]"},
    {"%d", {Value(List{Value("x")})}, "[%!d(string=x)]"},
    {"%v", {Value(Map{{Value("k"), Value(1)}})}, "map[k:1]"},
    {"%q", {Value(Map{{Value("k"), Value("v")}})}, "map[\"k\":\"v\"]"},
    {"%v", {Value(Record{"T", {{"A", Value(1), ""}, {"B", Value("b"), ""}}})}, "{1 b}"},
    {"%s", {Value(Time{})}, "1970-01-01 00:00:00 +0000 UTC"},
    {"%q", {Value::error("e")}, "\"e\""},
};
INSTANTIATE_TEST_SUITE_P(Composites, FormatterTest, ::testing::ValuesIn(composite_cases));

const FormatCase marker_cases[] = {
    {"%d", {Value("hi")}, "%!d(string=hi)"},
    {"%s", {Value(5)}, "%!s(int=5)"},
    {"%s", {}, "%!s(MISSING)"},
    {"%s %d", {Value("a")}, "a %!d(MISSING)"},
    {"%s", {Value("a"), Value("x")}, "a%!(EXTRA string=x)"},
    {"", {Value(1), Value()}, "%!(EXTRA int=1, <nil>)"},
    {"%z", {Value(5)}, "%!z(int=5)"},
    {"%€", {Value(5)}, "%!€(int=5)"},
    {"%d", {Value(true)}, "%!d(bool=true)"},
    {"%t", {Value(1)}, "%!t(int=1)"},
    {"%d", {Value(1.5)}, "%!d(float64=1.5)"},
    {"%f", {Value(2)}, "%!f(int=2)"},
    {"%d", {Value()}, "%!d(<nil>)"},
    {"%x", {Value(Kind::Html, "<b>")}, "3c623e"},
    {"%d", {Value(Kind::Html, "<b>")}, "%!d(html=<b>)"},
    {"%d", {Value::error("no")}, "%!d(error=no)"},
    {"%d", {Value(Record{"User", {{"A", Value("x"), ""}}})}, "{%!d(string=x)}"},
    {"100%", {}, "100%!(NOVERB)"},
    {"%-", {}, "%!(NOVERB)"},
    {"%*d", {Value("w"), Value(1)}, "%!(BADWIDTH)1"},
    {"%*d", {}, "%!(BADWIDTH)%!d(MISSING)"},
    {"%.*d", {Value(1.5), Value(1)}, "%!(BADPREC)1"},
    {"%9999999d", {Value(1)}, "%!(BADWIDTH)1"},
    {"%*d", {Value(2000000), Value(1)}, "%!(BADWIDTH)1"},
    {"%.*s", {Value(-1), Value("abc")}, "abc"},
};
INSTANTIATE_TEST_SUITE_P(Markers, FormatterTest, ::testing::ValuesIn(marker_cases));

TEST(FormatterTest, SprintfTakesNativeArguments) {
  EXPECT_EQ(sprintf("%s %d %v %f", std::string("a"), 42, true, 0.5), "a 42 true 0.500000");
  EXPECT_EQ(sprintf("no args"), "no args");
}

TEST(FormatterTest, FormatToAppends) {
  std::string out = "> ";
  const Value args[] = {Value(1)};
  format_to(out, "%d", args);
  EXPECT_EQ(out, "> 1");
}

TEST(FormatterTest, DevelopmentRequestLineLayout) {
  const Value args[] = {Value("127.0.0.1"), Value("\x1b[97;42m"), Value(200), Value("\x1b[0m"),
                        Value("512.3µs"),   Value("match"),       Value("\x1b[97;44m"),
                        Value("GET"),       Value("\x1b[0m"),     Value("/")};
  EXPECT_EQ(core::format("|%15s|%s %3d %s|%13s|%8s|%s %-7s %s %-3s", args),
            "|      127.0.0.1|\x1b[97;42m 200 \x1b[0m|      512.3µs|   match|\x1b[97;44m GET "
            "    \x1b[0m /  ");
}

TEST(FormatterTest, PercentInArgumentIsNotInterpreted) {
  const Value args[] = {Value("%d%s")};
  EXPECT_EQ(core::format("%s", args), "%d%s");
}

}  // namespace
}  // namespace larch::core
