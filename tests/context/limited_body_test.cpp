/*
 * Checks that a body wrapped with a byte limit passes on up to that many bytes and fails once the
 * inner body turns out to hold more. The table varies how many bytes the inner body gives and how
 * many the caller asks for, since the outcome must not depend on either. The later tests cover
 * repeated reads, the largest limit and reuse through reset().
 */
#include "framework/context/limited_body.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/context/test_body.h"

namespace larch::context {
namespace {

using testing::read_to_end;
using testing::run;
using testing::StringReader;

// With 11 bytes against a limit of 10, readable is 10 and fails is true: the allowed bytes arrive
// before the error.
struct LimitCase {
  std::size_t body_size;
  std::int64_t limit;
  std::size_t piece;      // bytes the inner body hands out per read
  std::size_t chunk;      // bytes asked for per read
  std::size_t readable;   // bytes read before the failure, if any
  bool fails;
};

class LimitedBodyCases : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitedBodyCases, LetsThroughAtMostTheLimit) {
  const LimitCase& c = GetParam();
  StringReader inner(std::string(c.body_size, 'b'), c.piece);
  LimitedBody body(inner, c.limit);
  std::string expected(c.readable, 'b');
  // read_to_end() turns a failure into text after the bytes read so far, so one comparison covers
  // both.
  if (c.fails) expected += "<error: http: request body too large>";
  EXPECT_EQ(run(read_to_end(body, c.chunk)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LimitedBodyCases,
    ::testing::Values(LimitCase{10, 10, 100, 100, 10, false},  // exactly at the limit
                      LimitCase{10, 10, 3, 4, 10, false},
                      LimitCase{10, 10, 1, 1, 10, false},
                      LimitCase{11, 10, 100, 100, 10, true},   // one over
                      LimitCase{11, 10, 1, 1, 10, true},
                      LimitCase{11, 10, 3, 5, 10, true},
                      LimitCase{1000, 10, 64, 64, 10, true},
                      LimitCase{0, 0, 1, 8, 0, false},
                      LimitCase{1, 0, 1, 8, 0, true},
                      LimitCase{0, -5, 1, 8, 0, false},        // negative counts as 0
                      LimitCase{1, -5, 1, 8, 0, true}));

TEST(LimitedBody, KeepsFailingAfterTheLimitWasPassed) {
  StringReader inner("abcdef");
  LimitedBody body(inner, 3);
  std::string buffer(10, '\0');
  // The buffer has room for 10 bytes but gets 3, and the failure waits for the next read.
  EXPECT_EQ(run(body.read(buffer)), 3u);
  EXPECT_THROW(run(body.read(buffer)), http::BodyError);
  EXPECT_THROW(run(body.read(buffer)), http::BodyError);
}

TEST(LimitedBody, TheLargestLimitDoesNotOverflow) {
  StringReader inner("abc");
  // Arithmetic that goes even one past this limit would overflow a signed 64-bit integer.
  LimitedBody body(inner, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(run(read_to_end(body)), "abc");
}

TEST(LimitedBody, ResetStartsOverOnAnotherBody) {
  StringReader first("abcdef");
  LimitedBody body(first, 2);
  EXPECT_EQ(run(read_to_end(body)), "ab<error: http: request body too large>");
  StringReader second("xy");
  // The wrapper has already failed on the first body, so reset() must drop that state as well as
  // swap the reader.
  body.reset(second, 2);
  EXPECT_EQ(run(read_to_end(body)), "xy");
}

}  // namespace
}  // namespace larch::context
