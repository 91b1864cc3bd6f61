#include "framework/core/utf8.h"

#include <gtest/gtest.h>

namespace larch::core {
namespace {

TEST(Utf8Test, DecodesOneRuneAndReplacesInvalidBytesOneAtATime) {
  const struct {
    std::string_view text;
    char32_t rune;
    std::size_t size;
  } cases[] = {
      {"", replacement_rune, 0},
      {"A", U'A', 1},
      {"é", U'é', 2},
      {"€x", U'€', 3},
      {"😀", U'😀', 4},
      {"\xff", replacement_rune, 1},
      {"\x80", replacement_rune, 1},          // lone continuation byte
      {"\xc3", replacement_rune, 1},          // truncated sequence
      {"\xc3(", replacement_rune, 1},         // bad continuation
      {"\xc0\xaf", replacement_rune, 1},      // overlong "/"
      {"\xe0\x80\xaf", replacement_rune, 1},  // overlong three bytes
      {"\xed\xa0\x80", replacement_rune, 1},  // surrogate
      {"\xf4\x90\x80\x80", replacement_rune, 1},  // above U+10FFFF
      {"\xef\xbf\xbd", replacement_rune, 3},      // a real U+FFFD
  };
  for (const auto& c : cases) {
    const DecodedRune r = decode_rune(c.text);
    EXPECT_EQ(r.rune, c.rune) << testing::PrintToString(c.text);
    EXPECT_EQ(r.size, c.size) << testing::PrintToString(c.text);
  }
}

TEST(Utf8Test, CountsAndValidates) {
  EXPECT_EQ(count_code_points(""), 0u);
  EXPECT_EQ(count_code_points("512.3µs"), 7u);
  EXPECT_EQ(count_code_points("日本語"), 3u);
  EXPECT_EQ(count_code_points("a\xff\x80z"), 4u);
  EXPECT_TRUE(is_valid_utf8("héllo 😀"));
  EXPECT_FALSE(is_valid_utf8("h\xc3llo"));
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));
}

TEST(Utf8Test, AppendRuneEncodesAndReplacesImpossibleRunes) {
  std::string out;
  for (char32_t rune : {U'A', U'é', U'€', U'😀', char32_t{0xD800}, char32_t{0x110000}}) {
    append_rune(out, rune);
  }
  EXPECT_EQ(out, "Aé€😀\uFFFD\uFFFD");
}

TEST(Utf8Test, LowersUnicodeText) {
  const struct {
    std::string_view text;
    std::string_view lower;
  } cases[] = {
      {"/FORTNITE.JSON", "/fortnite.json"},
      {"ÀÉÎÕÜ×Þ", "àéîõü×þ"},
      {"ĀĂŁŃŸŹŽ", "āăłńÿźž"},
      {"İ", "i"},
      {"ΑΒΓΣΩΆΏ", "αβγσωάώ"},
      {"ПРИВЕТ ЁЖ", "привет ёж"},
      {"ԱԲ", "աբ"},
      {"ẞẠ", "ßạ"},
      {"ＡＺ", "ａｚ"},
      {"already lower ß", "already lower ß"},
      {"A\xff" "B", "a\xff" "b"},  // invalid bytes pass unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace larch::core
