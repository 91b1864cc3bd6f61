#include "framework/templates/functions/compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;

constexpr auto max_uint = std::numeric_limits<std::uint64_t>::max();
constexpr auto min_int = std::numeric_limits<std::int64_t>::min();

// The result as "true"/"false", or the failure's text.
template <typename Call>
std::string outcome(Call call) {
  try {
    return call() ? "true" : "false";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

struct EqCase {
  const char* name;
  Value first;
  std::vector<Value> rest;
  const char* expected;
};

TEST(Eq, ComparesTheFirstWithEachFurtherArgument) {
  const EqCase cases[] = {
      {"one_of_several", 1, {2, 3, 1}, "true"},
      {"none_equal", 1, {2, 3}, "false"},
      {"texts_byte_by_byte", "a", {"A", "a"}, "true"},
      {"trusted_text_is_text", Value(Kind::Html, "<b>"), {"<b>"}, "true"},
      {"floats", 1.5, {1.5}, "true"},
      {"nan_equals_nothing", std::nan(""), {std::nan("")}, "false"},
      {"complex", std::complex<double>(1, 2), {std::complex<double>(1, 2)}, "true"},
      {"bools", true, {false, true}, "true"},
      {"signed_and_unsigned", 1, {Value(1u)}, "true"},
      {"negative_equals_no_unsigned", -1, {Value(max_uint)}, "false"},
      {"unsigned_and_signed", Value(max_uint), {-1}, "false"},
      // A signed/unsigned comparison decides at once, equal or not.
      {"mixed_integers_decide_at_once", 1, {Value(2u), 1}, "false"},
      {"mixed_integers_decide_before_bad_kind", 1, {Value(2u), "x"}, "false"},
      {"equal_stops_before_bad_kind", 1, {1, "x"}, "true"},
      {"number_and_text", 1, {"1"}, "incompatible types for comparison"},
      {"int_and_float", 1, {1.0}, "incompatible types for comparison"},
      {"later_mismatch", 1, {2, "x"}, "incompatible types for comparison"},
      {"alone", true, {}, "missing argument for comparison"},
      {"first_kind_tested_before_count", Value(), {}, "invalid type for comparison"},
      {"absent_first", Value(), {1}, "invalid type for comparison"},
      {"absent_further", 1, {Value()}, "invalid type for comparison"},
      {"list", core::List{1}, {core::List{1}}, "invalid type for comparison"},
      {"time", core::Time{}, {core::Time{}}, "invalid type for comparison"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome([&] { return template_eq(c.first, c.rest); }), c.expected) << c.name;
  }
}

struct OrderCase {
  const char* name;
  Value a;
  Value b;
  const char* lt;
  const char* le;
};

TEST(Order, LtAndLeAcrossKinds) {
  const char* incompatible = "incompatible types for comparison";
  const char* invalid = "invalid type for comparison";
  const OrderCase cases[] = {
      {"ints", 1, 2, "true", "true"},
      {"equal_ints", 2, 2, "false", "true"},
      {"greater_int", 3, 2, "false", "false"},
      {"uints", Value(5u), Value(3u), "false", "false"},
      {"negative_below_every_unsigned", min_int, Value(0u), "true", "true"},
      {"unsigned_above_negative", Value(0u), -1, "false", "false"},
      {"signed_below_large_unsigned", 5, Value(max_uint), "true", "true"},
      {"unsigned_equal_signed", Value(7u), 7, "false", "true"},
      {"floats", 1.5, 2.5, "true", "true"},
      {"texts", "apple", "banana", "true", "true"},
      {"texts_bytewise", "Z", "a", "true", "true"},
      {"equal_texts", "a", "a", "false", "true"},
      {"int_and_float", 1, 1.5, incompatible, incompatible},
      {"uint_and_float", Value(1u), 1.5, incompatible, incompatible},
      {"number_and_text", 1, "1", incompatible, incompatible},
      {"bool_and_int", true, 1, incompatible, incompatible},
      {"bools", true, false, invalid, invalid},
      {"complex", std::complex<double>(1, 0), std::complex<double>(2, 0), invalid, invalid},
      {"absent", Value(), 1, invalid, invalid},
      {"second_absent", 1, Value(), invalid, invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome([&] { return template_lt(c.a, c.b); }), c.lt) << c.name;
    EXPECT_EQ(outcome([&] { return template_le(c.a, c.b); }), c.le) << c.name;
  }
}

}  // namespace
}  // namespace larch::templates
