#include "framework/core/float_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace larch::core {
namespace {

std::string shortest(double value) {
  std::string out;
  append_shortest_float(out, value);
  return out;
}

TEST(FloatTextTest, PlainBetweenTheExponentLimitsScientificOutside) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {-2.5, "-2.5"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1e-05"},
      {-0.000012345, "-1.2345e-05"},
      {123456.789, "123456.789"},
      {1e20, "100000000000000000000"},
      {1.5e20, "150000000000000000000"},
      {1e21, "1e+21"},
      {1.2345e22, "1.2345e+22"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest(c.value), c.expected);
}

TEST(FloatTextTest, ShortestTextReadsBackExactly) {
  for (double d : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-7, 5e-324, 1.7976931348623157e308,
                   123456789012345678.0, 9.999999999999999e20, 2.2250738585072014e-308}) {
    const std::string text = shortest(d);
    // strtod, not stod: stod refuses subnormal results.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
  }
}

TEST(FloatTextTest, ComplexAlwaysSignsTheImaginaryPart) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::complex<double> value;
    const char* expected;
  } cases[] = {
      {{1, 2}, "(1+2i)"},
      {{1.5, -0.5}, "(1.5-0.5i)"},
      {{0, 0}, "(0+0i)"},
      {{-1, -0.0}, "(-1-0i)"},
      {{0, inf}, "(0+Infi)"},
      {{inf, -inf}, "(+Inf-Infi)"},
      {{1, std::numeric_limits<double>::quiet_NaN()}, "(1+NaNi)"},
      {{1e21, 1e-5}, "(1e+21+1e-05i)"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_complex(out, c.value);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace larch::core
