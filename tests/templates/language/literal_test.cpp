#include "framework/templates/language/literal.h"

#include <gtest/gtest.h>

namespace larch::templates {
namespace {

TEST(Literal, QuotedStrings) {
  struct Case {
    std::string_view quoted;
    std::optional<std::string> text;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("\a\b\f\n\r\t\v\\\"")", "\a\b\f\n\r\t\v\\\""},
      {R"("\x41\101\u00e9\U0001F600")", "AA\xC3\xA9\xF0\x9F\x98\x80"},
      {"`raw \\n\r\n`", "raw \\n\n"},
      {R"("\'")", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("\x4")", std::nullopt},
      {R"("\400")", std::nullopt},
      {R"("\uD800")", std::nullopt},
      {R"("\")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(unquote_string(c.quoted), c.text) << c.quoted;
}

TEST(Literal, CharacterConstants) {
  struct Case {
    std::string_view quoted;
    std::optional<char32_t> code;
  } cases[] = {
      {"'a'", U'a'},      {"'\\''", U'\''},   {"'\\x7f'", 0x7F},  {"'\\377'", 0xFF},
      {"'\\u00e9'", 0xE9}, {"'\xC3\xA9'", 0xE9}, {"'ab'", std::nullopt}, {"'\\\"'", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(unquote_char(c.quoted), c.code) << c.quoted;
}

}  // namespace
}  // namespace larch::templates
