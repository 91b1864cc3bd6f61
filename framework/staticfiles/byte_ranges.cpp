#include "framework/staticfiles/byte_ranges.h"

#include <algorithm>
#include <optional>

#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"

namespace larch::staticfiles {
namespace {

enum class Spec { overlaps, misses, malformed };

Spec read_spec(std::string_view spec, std::int64_t size, ByteRange& range) {
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return Spec::malformed;
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);
  if (first_text.empty()) {
    const auto suffix = core::parse_decimal(last_text);
    if (!suffix) return Spec::malformed;
    if (*suffix == 0 || size == 0) return Spec::misses;
    range.length = std::min(*suffix, size);
    range.start = size - range.length;
    return Spec::overlaps;
  }
  const auto first = core::parse_decimal(first_text);
  if (!first) return Spec::malformed;
  std::int64_t last = size - 1;
  if (!last_text.empty()) {
    const auto given = core::parse_decimal(last_text);
    if (!given || *given < *first) return Spec::malformed;
    last = std::min(*given, size - 1);
  }
  if (*first >= size) return Spec::misses;
  range.start = *first;
  range.length = last - *first + 1;
  return Spec::overlaps;
}

}  // namespace

RangeRequest parse_byte_ranges(std::string_view value, std::int64_t size) {
  RangeRequest request;
  const std::size_t equals = value.find('=');
  if (equals == std::string_view::npos) {
    request.outcome = RangeRequest::Outcome::malformed;
    return request;
  }
  if (!core::ascii::iequals(core::trim_blanks(value.substr(0, equals)), "bytes")) return request;
  std::string_view set = value.substr(equals + 1);
  bool any_spec = false;
  while (true) {
    const std::size_t comma = set.find(',');
    const std::string_view spec = core::trim_blanks(set.substr(0, comma));
    if (!spec.empty()) {
      any_spec = true;
      ByteRange range;
      switch (read_spec(spec, size, range)) {
        case Spec::overlaps:
          request.ranges.push_back(range);
          break;
        case Spec::misses:
          break;
        case Spec::malformed:
          request.ranges.clear();
          request.outcome = RangeRequest::Outcome::malformed;
          return request;
      }
    }
    if (comma == std::string_view::npos) break;
    set.remove_prefix(comma + 1);
  }
  if (!any_spec) {
    request.outcome = RangeRequest::Outcome::malformed;
  } else {
    request.outcome = request.ranges.empty() ? RangeRequest::Outcome::unsatisfiable
                                             : RangeRequest::Outcome::satisfiable;
  }
  return request;
}

}  // namespace larch::staticfiles
