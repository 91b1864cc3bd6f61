#include "framework/core/field_text.h"

#include <gtest/gtest.h>

namespace larch::core {
namespace {

TEST(FieldText, TrimsSpacesAndTabsOnly) {
  const struct {
    std::string_view text, trimmed;
  } cases[] = {
      {"  value\t ", "value"},        {"\t a b \t", "a b"}, {"   ", ""}, {"", ""},
      {"\r\nvalue\n", "\r\nvalue\n"},  // line ends are not blanks
  };
  for (const auto& c : cases) EXPECT_EQ(trim_blanks(c.text), c.trimmed) << c.text;
}

TEST(FieldText, ParsesDecimalDigitsAloneWithinSigned64Bits) {
  const struct {
    std::string_view text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"1052672", 1052672},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
      {"5, 5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace larch::core
