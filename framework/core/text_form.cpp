#include "framework/core/text_form.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "framework/core/float_text.h"

namespace larch::core {
namespace {

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

void append_padded(std::string& out, long long value, int width) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  const auto digits = static_cast<int>(result.ptr - buf);
  if (digits < width) out.append(static_cast<std::size_t>(width - digits), '0');
  out.append(buf, result.ptr);
}

// "2006-01-02 15:04:05.123456789 -0700", the fraction without trailing zeros
// (and without the point when it is zero); "+0000 UTC" at offset zero.
void append_time(std::string& out, const Time& time) {
  using namespace std::chrono;
  const auto local = time.at + seconds(time.utc_offset_seconds);
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{local - day};

  const int year = static_cast<int>(date.year());
  if (year < 0) out += '-';
  append_padded(out, std::abs(year), 4);
  out += '-';
  append_padded(out, static_cast<unsigned>(date.month()), 2);
  out += '-';
  append_padded(out, static_cast<unsigned>(date.day()), 2);
  out += ' ';
  append_padded(out, clock.hours().count(), 2);
  out += ':';
  append_padded(out, clock.minutes().count(), 2);
  out += ':';
  append_padded(out, clock.seconds().count(), 2);
  if (auto fraction = clock.subseconds().count(); fraction != 0) {
    int digits = 9;
    while (fraction % 10 == 0) fraction /= 10, --digits;
    out += '.';
    append_padded(out, fraction, digits);
  }
  const int offset_minutes = time.utc_offset_seconds / 60;
  out += offset_minutes < 0 ? " -" : " +";
  append_padded(out, std::abs(offset_minutes) / 60, 2);
  append_padded(out, std::abs(offset_minutes) % 60, 2);
  if (time.utc_offset_seconds == 0) out += " UTC";
}

void append_address(std::string& out, const void* address) {
  char buf[24];
  const auto result =
      std::to_chars(buf, buf + sizeof buf, reinterpret_cast<std::uintptr_t>(address), 16);
  out += "0x";
  out.append(buf, result.ptr);
}

}  // namespace

void append_text(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Kind::Nil: out += "<nil>"; return;
    case Kind::Bool: out += value.as_bool() ? "true" : "false"; return;
    case Kind::Int: append_integer(out, value.as_int()); return;
    case Kind::Uint: append_integer(out, value.as_uint()); return;
    case Kind::Float: append_shortest_float(out, value.as_float()); return;
    case Kind::Complex: append_complex(out, value.as_complex()); return;
    case Kind::Time: append_time(out, value.as_time()); return;
    case Kind::List:
      return append_sequence(out, "[", value.as_list(), ']',
                             [&](const Value& element) { append_text(out, element); });
    case Kind::Map:
      return append_sequence(out, "map[", value.as_map(), ']', [&](const Map::Entry& entry) {
        append_text(out, entry.first);
        out += ':';
        append_text(out, entry.second);
      });
    case Kind::Record:
      return append_sequence(out, "{", value.as_record().fields, '}',
                             [&](const Field& field) { append_text(out, field.value); });
    case Kind::Function: {
      const Function& function = value.as_function();
      if (function) {
        append_address(out, &function);
      } else {
        out += "<nil>";
      }
      return;
    }
    default: out += value.as_text(); return;  // the text kinds, and an error's message
  }
}

std::string to_text(const Value& value) {
  std::string out;
  append_text(out, value);
  return out;
}

}  // namespace larch::core
