#include "framework/core/ascii_case.h"

#include <gtest/gtest.h>

namespace larch::core::ascii {
namespace {

TEST(AsciiCase, EqualityIgnoresTheCaseOfAsciiLettersOnly) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Content-Type", "content-TYPE", true},
      {"keep-alive", "Keep-Alive", true},
      {"", "", true},
      {"Content-Type", "Content_Type", false},
      {"Host", "Hostx", false},
      {"Hostx", "Host", false},
      // Bytes that differ from a letter by the case bit are not letters.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(iequals(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(AsciiCase, ChangesTheCaseOfAsciiLettersAndKeepsEveryOtherByte) {
  const struct {
    std::string_view text, lower, upper;
  } cases[] = {
      {"Content-TYPE", "content-type", "CONTENT-TYPE"},
      {"AZaz09@[`{", "azaz09@[`{", "AZAZ09@[`{"},
      {"caf\xC3\xA9", "caf\xC3\xA9", "CAF\xC3\xA9"},  // UTF-8 stays as it is
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
  }

  std::string out = "Kept ";
  append_lower(out, "ABC");
  EXPECT_EQ(out, "Kept abc");
  EXPECT_EQ(upper('q'), 'Q');
  EXPECT_EQ(upper('{'), '{');
}

}  // namespace
}  // namespace larch::core::ascii
