#include "framework/core/ascii_class.h"

#include <gtest/gtest.h>

namespace larch::core::ascii {
namespace {

TEST(AsciiClass, WhiteSpaceIsTheCLocalesAndTrimmingKeepsWhatIsInside) {
  const struct {
    std::string_view text, trimmed;
  } cases[] = {
      {" \t\n\v\f\rgzip, br\r\n", "gzip, br"},
      {"a  b", "a  b"},
      {" \t ", ""},
      {"", ""},
      // A no-break space (UTF-8) and NUL are not white space.
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
      {std::string_view("\0x", 2), std::string_view("\0x", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace larch::core::ascii
