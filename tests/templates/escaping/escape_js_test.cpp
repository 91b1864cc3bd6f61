#include "framework/templates/escaping/escape_functions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "framework/core/value.h"

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;

TEST(JsText, EscapesWhatCouldEndTheLiteralStartMarkupOrBreakTheLine) {
  struct Case {
    JsQuote quote;
    const char* text;
    const char* out;
  };
  const char* all = "\"'`\\/<>&$-{}.\n\u2028";
  const Case cases[] = {
      {JsQuote::Json, all, R"~(\"\u0027\u0060\\\/\u003c\u003e\u0026$-{}.\n\u2028)~"},
      {JsQuote::String, all, R"~(\"\'\`\\\/\u003c\u003e\u0026$-{}.\n\u2028)~"},
      {JsQuote::Template, all, R"~(\"\'\`\\\/\u003c\u003e\u0026\$-\{}.\n\u2028)~"},
      {JsQuote::Regexp, all,
       R"~(\u0022\u0027\u0060\\\/\u003c\u003e\u0026\$\u002d\{\}\.\n\u2028)~"},
      {JsQuote::String, "\x01\x1f\x7f\u2029 é", R"~(\u0001\u001f\u007f\u2029 é)~"},
      {JsQuote::Regexp, "^a*b+c?(d)[e]|f", R"~(\^a\*b\+c\?\(d\)\[e\]\|f)~"},
  };
  for (const auto& c : cases) {
    std::string out;
    escape_js_text(out, c.text, c.quote);
    EXPECT_EQ(out, c.out) << c.text;
  }
  std::string nul;
  escape_js_text(nul, std::string_view("\0", 1), JsQuote::String);
  EXPECT_EQ(nul, "\\u0000");
}

TEST(JsValue, IsALiteralOfTheValuesKind) {
  struct Case {
    Value value;
    const char* out;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {Value(0.1), " 0.1 "},
      {Value(1e21), " 1e+21 "},
      {Value(inf), " Infinity "},
      {Value(-inf), " -Infinity "},
      {Value(std::numeric_limits<double>::quiet_NaN()), " NaN "},
      {Value(core::List{inf, Value(Kind::JS, "f()"), Value(Kind::JSStr, "\\n")}),
       R"~( [null,f(),"\n"] )~"},
      {Value(18446744073709551615ull), " 18446744073709551615 "},
      {Value(core::Map{{1, "a"}, {"</script>", core::Map{}}}),
       R"~( {"1":"a","\u003c\/script\u003e":{}} )~"},
      {Value(core::Record{"P", {{"Name", "<b>", ""}, {"Age", 3, ""}}}),
       R"~( {"Name":"\u003cb\u003e","Age":3} )~"},
      {Value::error("bad <x>"), R"~( "bad \u003cx\u003e" )~"},
      {Value::function([](std::span<const Value>) { return Value(); }), " null "},
  };
  for (const auto& c : cases) {
    std::string out;
    write_js_value(out, c.value);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace larch::templates
