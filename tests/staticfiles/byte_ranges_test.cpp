#include "framework/staticfiles/byte_ranges.h"

#include <gtest/gtest.h>

namespace larch::staticfiles {
namespace {

using Outcome = RangeRequest::Outcome;

struct Case {
  std::string_view value;
  std::int64_t size;
  Outcome outcome;
  std::vector<ByteRange> ranges;
};

TEST(ByteRanges, ReadsRangeSetsAgainstTheContentSize) {
  const Case cases[] = {
      {"bytes=0-9", 500, Outcome::satisfiable, {{0, 10}}},
      {"bytes=490-", 500, Outcome::satisfiable, {{490, 10}}},
      {"bytes=-5", 500, Outcome::satisfiable, {{495, 5}}},
      {"bytes=-600", 500, Outcome::satisfiable, {{0, 500}}},
      {"bytes=495-1000", 500, Outcome::satisfiable, {{495, 5}}},
      {"bytes=499-499", 500, Outcome::satisfiable, {{499, 1}}},
      {"BYTES=0-0", 500, Outcome::satisfiable, {{0, 1}}},
      {"bytes= 0-1 , ,3-4", 500, Outcome::satisfiable, {{0, 2}, {3, 2}}},
      {"bytes=20-29,0-9", 500, Outcome::satisfiable, {{20, 10}, {0, 10}}},
      // Ranges that overlap nothing are left out of a set that has others.
      {"bytes=0-9,600-700", 500, Outcome::satisfiable, {{0, 10}}},
      {"bytes=500-", 500, Outcome::unsatisfiable, {}},
      {"bytes=600-700", 500, Outcome::unsatisfiable, {}},
      {"bytes=-0", 500, Outcome::unsatisfiable, {}},
      {"bytes=0-", 0, Outcome::unsatisfiable, {}},
      {"bytes=-5", 0, Outcome::unsatisfiable, {}},
      {"items=0-9", 500, Outcome::ignored, {}},
      {"bytes", 500, Outcome::malformed, {}},
      {"bytes=", 500, Outcome::malformed, {}},
      {"bytes=,", 500, Outcome::malformed, {}},
      {"bytes=5-2", 500, Outcome::malformed, {}},
      {"bytes=abc", 500, Outcome::malformed, {}},
      {"bytes=0-9,x", 500, Outcome::malformed, {}},
      {"bytes=-", 500, Outcome::malformed, {}},
      {"bytes=+1-2", 500, Outcome::malformed, {}},
      {"bytes=--1", 500, Outcome::malformed, {}},
      {"bytes=0--1", 500, Outcome::malformed, {}},
      {"bytes=99999999999999999999-", 500, Outcome::malformed, {}},
  };
  for (const Case& c : cases) {
    const RangeRequest request = parse_byte_ranges(c.value, c.size);
    EXPECT_EQ(request.outcome, c.outcome) << c.value;
    EXPECT_EQ(request.ranges, c.ranges) << c.value;
  }
}

}  // namespace
}  // namespace larch::staticfiles
