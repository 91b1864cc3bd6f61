#pragma once
// The "Range" field of a request, read against content of a known size.
// Only the unit "bytes" (any letter case) is understood; another unit leaves
// the request an ordinary one.

#include <cstdint>
#include <string_view>
#include <vector>

namespace larch::staticfiles {

struct ByteRange {
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::int64_t last() const { return start + length - 1; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct RangeRequest {
  enum class Outcome {
    ignored,        // another unit
    satisfiable,    // `ranges` holds the ranges that overlap the content, in request order
    unsatisfiable,  // well formed, but no range overlaps the content
    malformed,
  };
  Outcome outcome = Outcome::ignored;
  std::vector<ByteRange> ranges;
};

// A last position past the end is cut to the end; a suffix range ("-N")
// takes the last N bytes (all of them when N is larger). A range that starts
// at or past the end, or "-0", overlaps nothing.
RangeRequest parse_byte_ranges(std::string_view value, std::int64_t size);

}  // namespace larch::staticfiles
