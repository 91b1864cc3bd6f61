#include "framework/templates/escaping/escape_functions.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::templates {
namespace {

TEST(UrlScheme, OnlyHttpHttpsAndMailtoPass) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://a", true},         {"HTTPS://a", true},        {"mailto:x@y", true},
      {"/a:b", true},             {"a/b:c", true},            {"?a:b", true},
      {"#a:b", true},             {"", true},                 {"plain", true},
      {"javascript:x", false},    {" \x01javascript:x", false}, {"jav\tascript:x", false},
      {"java\r\nscript:x", false}, {"data:x", false},          {"a b:c", false},
      {"http :x", false},         {"ftp://a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_scheme_allowed(c.url), c.allowed) << c.url;
}

TEST(UrlEscaping, NormaliserKeepsValidUrlTextAndQueryEscaperKeepsOnlyUnreserved) {
  struct Case {
    const char* text;
    const char* normalized;
    const char* query;
  };
  const Case cases[] = {
      {"a-._~:/?#[]@!$&'()*+,;=", "a-._~:/?#[]@!$&'()*+,;=",
       "a-._~%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D"},
      {"%41%4g%", "%41%254g%25", "%2541%254g%25"},
      {"a b\"<>\\^`{|}", "a%20b%22%3C%3E%5C%5E%60%7B%7C%7D", "a%20b%22%3C%3E%5C%5E%60%7B%7C%7D"},
  };
  for (const auto& c : cases) {
    std::string normalized, query;
    normalize_url(normalized, c.text);
    escape_url_query(query, c.text);
    EXPECT_EQ(normalized, c.normalized) << c.text;
    EXPECT_EQ(query, c.query) << c.text;
  }
  std::string control;
  normalize_url(control, std::string_view("\0\n\x7f\xc3\xa9", 5));
  EXPECT_EQ(control, "%00%0A%7F%C3%A9");
  std::string css;
  normalize_url(css, "a(b)'c\"", css_url_specials);
  EXPECT_EQ(css, "a%28b%29%27c%22");
}

TEST(Srcset, FiltersEachCandidateAndKeepsOnlyWidthOrDensity) {
  struct Case {
    const char* srcset;
    const char* out;
  };
  const Case cases[] = {
      {"a.png", "a.png"},
      {"a.png 1x,b.png 2x", "a.png 1x, b.png 2x"},
      {"  a.png   640w ,  b.png  1.5x  ", "a.png 640w, b.png 1.5x"},
      {"a.png,, b.png", "a.png, b.png"},
      {"a,b.png 2x", "a%2Cb.png 2x"},
      {"javascript:alert(1) 1x, b.png 2x", "#ZlarchZ 1x, b.png 2x"},
      {"a.png 1x onerror=alert(1)", "a.png"},
      {"a.png 1.x, b.png .5x, c.png 2", "a.png, b.png, c.png"},
      {"a b.png", "a"},
      {"/a\".png 1x", "/a%22.png 1x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    filter_srcset(out, c.srcset);
    EXPECT_EQ(out, c.out) << c.srcset;
  }
}

}  // namespace
}  // namespace larch::templates
