#include "framework/core/duration_text.h"

#include <charconv>
#include <cstdint>

namespace larch::core {
namespace {

void append_number(std::string& out, std::uint64_t value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

// value / 10^digits with the decimals that are not zero.
void append_decimal(std::string& out, std::uint64_t value, int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  append_number(out, value / scale);
  std::uint64_t fraction = value % scale;
  if (fraction == 0) return;
  while (fraction % 10 == 0) fraction /= 10, --digits;
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, fraction);
  const auto written = static_cast<int>(result.ptr - buf);
  out += '.';
  out.append(static_cast<std::size_t>(digits - written), '0');
  out.append(buf, result.ptr);
}

}  // namespace

void append_duration(std::string& out, std::chrono::nanoseconds duration) {
  const std::int64_t count = duration.count();
  if (count == 0) {
    out += "0s";
    return;
  }
  // Unsigned, so that the most negative duration has a magnitude too.
  std::uint64_t ns = static_cast<std::uint64_t>(count);
  if (count < 0) {
    out += '-';
    ns = 0 - ns;
  }
  constexpr std::uint64_t micro = 1'000, milli = 1'000'000, second = 1'000'000'000;
  constexpr std::uint64_t minute = 60 * second, hour = 60 * minute;
  if (ns < micro) {
    append_number(out, ns);
    out += "ns";
  } else if (ns < milli) {
    append_decimal(out, ns, 3);
    out += "\u00B5s";
  } else if (ns < second) {
    append_decimal(out, ns, 6);
    out += "ms";
  } else {
    if (ns >= hour) {
      append_number(out, ns / hour);
      out += 'h';
    }
    if (ns >= minute) {
      append_number(out, ns / minute % 60);
      out += 'm';
    }
    append_decimal(out, ns % minute, 9);
    out += 's';
  }
}

std::string duration_text(std::chrono::nanoseconds duration) {
  std::string out;
  append_duration(out, duration);
  return out;
}

}  // namespace larch::core
