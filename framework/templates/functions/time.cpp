#include "framework/templates/functions/time.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "framework/core/ascii_class.h"

namespace larch::templates {
namespace {

using core::Value;

enum class Element : std::uint8_t {
  Literal,
  LongMonth, Month, NumMonth, ZeroMonth,
  LongWeekday, Weekday,
  Day, UnderDay, ZeroDay, UnderYearDay, ZeroYearDay,
  Hour, Hour12, ZeroHour12,
  Minute, ZeroMinute, Second, ZeroSecond,
  LongYear, Year,
  UpperPM, LowerPM,
  ZoneName,
  Offset,  // numeric, shaped by OffsetForm
  FracFixed, FracTrimmed,
};

struct OffsetForm {
  bool z_at_zero = false;
  bool colons = false;
  bool minutes = true;
  bool seconds = false;
};

struct Chunk {
  Element element = Element::Literal;
  std::size_t length = 1;
  OffsetForm offset{};
  int digits = 0;  // of a fraction
};

constexpr std::string_view long_months[] = {"January", "February", "March",     "April",
                                            "May",     "June",     "July",      "August",
                                            "September", "October", "November", "December"};
constexpr std::string_view long_weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

using core::ascii::is_digit;

// The offset forms after "-" or "Z", longest first.
bool offset_chunk(std::string_view rest, Chunk& chunk) {
  struct Form {
    std::string_view text;
    OffsetForm form;
  };
  static constexpr Form forms[] = {
      {"070000", {false, false, true, true}}, {"07:00:00", {false, true, true, true}},
      {"0700", {false, false, true, false}},  {"07:00", {false, true, true, false}},
      {"07", {false, false, false, false}},
  };
  for (const auto& [text, form] : forms) {
    if (rest.substr(1).starts_with(text)) {
      chunk = {Element::Offset, 1 + text.size(), form, 0};
      chunk.offset.z_at_zero = rest[0] == 'Z';
      return true;
    }
  }
  return false;
}

// The element that starts the layout's rest, or a one-byte literal.
Chunk next_chunk(std::string_view rest) {
  auto starts = [&](std::string_view prefix) { return rest.starts_with(prefix); };
  auto make = [](Element element, std::size_t length) { return Chunk{element, length, {}, 0}; };
  switch (rest[0]) {
    case 'J':
      if (starts("January")) return make(Element::LongMonth, 7);
      if (starts("Jan")) return make(Element::Month, 3);
      break;
    case 'M':
      if (starts("Monday")) return make(Element::LongWeekday, 6);
      if (starts("Mon")) return make(Element::Weekday, 3);
      if (starts("MST")) return make(Element::ZoneName, 3);
      break;
    case '0':
      if (starts("002")) return make(Element::ZeroYearDay, 3);
      if (rest.size() > 1 && rest[1] >= '1' && rest[1] <= '6') {
        constexpr Element by_digit[] = {Element::ZeroMonth,  Element::ZeroDay,
                                        Element::ZeroHour12, Element::ZeroMinute,
                                        Element::ZeroSecond, Element::Year};
        return make(by_digit[rest[1] - '1'], 2);
      }
      break;
    case '1':
      if (starts("15")) return make(Element::Hour, 2);
      return make(Element::NumMonth, 1);
    case '2':
      if (starts("2006")) return make(Element::LongYear, 4);
      return make(Element::Day, 1);
    case '_':
      if (starts("__2")) return make(Element::UnderYearDay, 3);
      if (starts("_2") && !starts("_2006")) return make(Element::UnderDay, 2);
      break;
    case '3': return make(Element::Hour12, 1);
    case '4': return make(Element::Minute, 1);
    case '5': return make(Element::Second, 1);
    case 'P':
      if (starts("PM")) return make(Element::UpperPM, 2);
      break;
    case 'p':
      if (starts("pm")) return make(Element::LowerPM, 2);
      break;
    case '-':
    case 'Z': {
      Chunk chunk;
      if (offset_chunk(rest, chunk)) return chunk;
      break;
    }
    case '.':
    case ',':
      if (rest.size() > 1 && (rest[1] == '0' || rest[1] == '9')) {
        std::size_t end = 1;
        while (end < rest.size() && rest[end] == rest[1]) ++end;
        if ((end == rest.size() || !is_digit(rest[end])) && end - 1 <= 9) {
          return Chunk{rest[1] == '0' ? Element::FracFixed : Element::FracTrimmed, end, {},
                       static_cast<int>(end - 1)};
        }
      }
      break;
    default: break;
  }
  return Chunk{};
}

void append_number(std::string& out, long long value, int width, char pad = '0') {
  std::string digits = std::to_string(std::llabs(value));
  if (value < 0) out += '-';
  if (static_cast<int>(digits.size()) < width) {
    out.append(static_cast<std::size_t>(width) - digits.size(), pad);
  }
  out += digits;
}

void append_offset(std::string& out, int offset_seconds, const OffsetForm& form) {
  if (form.z_at_zero && offset_seconds == 0) {
    out += 'Z';
    return;
  }
  const int magnitude = std::abs(offset_seconds);
  out += offset_seconds < 0 ? '-' : '+';
  append_number(out, magnitude / 3600, 2);
  if (form.minutes) {
    if (form.colons) out += ':';
    append_number(out, magnitude / 60 % 60, 2);
  }
  if (form.seconds) {
    if (form.colons) out += ':';
    append_number(out, magnitude % 60, 2);
  }
}

std::string zone_name(const core::Time& time) {
  if (time.utc_offset_seconds == 0) return "UTC";
  const std::time_t at =
      std::chrono::floor<std::chrono::seconds>(time.at).time_since_epoch().count();
  std::tm local{};
  if (::localtime_r(&at, &local) && local.tm_gmtoff == time.utc_offset_seconds && local.tm_zone &&
      *local.tm_zone) {
    return local.tm_zone;
  }
  std::string numeric;
  append_offset(numeric, time.utc_offset_seconds, OffsetForm{});
  return numeric;
}

// The civil fields of a time in its own offset.
struct Civil {
  int year;
  unsigned month;  // 1..12
  unsigned day;
  unsigned weekday;  // 0 = Sunday
  int year_day;      // 1..366
  long hour, minute, second;
  long long nanos;

  explicit Civil(const core::Time& time) {
    using namespace std::chrono;
    const auto local = time.at + seconds(time.utc_offset_seconds);
    const auto midnight = floor<days>(local);
    const year_month_day date{midnight};
    const hh_mm_ss<nanoseconds> clock{local - midnight};
    year = static_cast<int>(date.year());
    month = static_cast<unsigned>(date.month());
    day = static_cast<unsigned>(date.day());
    weekday = std::chrono::weekday{midnight}.c_encoding();
    year_day = static_cast<int>((midnight - sys_days(date.year() / January / 1)).count()) + 1;
    hour = clock.hours().count();
    minute = clock.minutes().count();
    second = static_cast<long>(clock.seconds().count());
    nanos = clock.subseconds().count();
  }
};

void append_fraction(std::string& out, char separator, long long nanos, int digits, bool trim) {
  std::string all = std::to_string(nanos);
  all.insert(0, 9 - all.size(), '0');
  all.resize(static_cast<std::size_t>(digits));
  if (trim) {
    while (!all.empty() && all.back() == '0') all.pop_back();
    if (all.empty()) return;
  }
  out += separator;
  out += all;
}

}  // namespace

std::string format_time(const core::Time& time, std::string_view layout) {
  const Civil civil(time);
  const long hour12 = civil.hour % 12 == 0 ? 12 : civil.hour % 12;
  std::string out;
  out.reserve(layout.size() + 10);
  while (!layout.empty()) {
    const Chunk chunk = next_chunk(layout);
    switch (chunk.element) {
      case Element::Literal: out += layout[0]; break;
      case Element::LongMonth: out += long_months[civil.month - 1]; break;
      case Element::Month: out += long_months[civil.month - 1].substr(0, 3); break;
      case Element::NumMonth: append_number(out, civil.month, 1); break;
      case Element::ZeroMonth: append_number(out, civil.month, 2); break;
      case Element::LongWeekday: out += long_weekdays[civil.weekday]; break;
      case Element::Weekday: out += long_weekdays[civil.weekday].substr(0, 3); break;
      case Element::Day: append_number(out, civil.day, 1); break;
      case Element::UnderDay: append_number(out, civil.day, 2, ' '); break;
      case Element::ZeroDay: append_number(out, civil.day, 2); break;
      case Element::UnderYearDay: append_number(out, civil.year_day, 3, ' '); break;
      case Element::ZeroYearDay: append_number(out, civil.year_day, 3); break;
      case Element::Hour: append_number(out, civil.hour, 2); break;
      case Element::Hour12: append_number(out, hour12, 1); break;
      case Element::ZeroHour12: append_number(out, hour12, 2); break;
      case Element::Minute: append_number(out, civil.minute, 1); break;
      case Element::ZeroMinute: append_number(out, civil.minute, 2); break;
      case Element::Second: append_number(out, civil.second, 1); break;
      case Element::ZeroSecond: append_number(out, civil.second, 2); break;
      case Element::LongYear: append_number(out, civil.year, 4); break;
      case Element::Year: append_number(out, std::abs(civil.year) % 100, 2); break;
      case Element::UpperPM: out += civil.hour >= 12 ? "PM" : "AM"; break;
      case Element::LowerPM: out += civil.hour >= 12 ? "pm" : "am"; break;
      case Element::ZoneName: out += zone_name(time); break;
      case Element::Offset: append_offset(out, time.utc_offset_seconds, chunk.offset); break;
      case Element::FracFixed:
      case Element::FracTrimmed:
        append_fraction(out, layout[0], civil.nanos, chunk.digits,
                        chunk.element == Element::FracTrimmed);
        break;
    }
    layout.remove_prefix(chunk.length);
  }
  return out;
}

std::string date_layout(std::string_view format) {
  std::string out;
  out.reserve(format.size() * 3);
  for (char c : format) {
    switch (c) {
      case 'Y': out += "2006"; break;
      case 'y': out += "06"; break;
      case 'm': out += "01"; break;
      case 'n': out += "1"; break;
      case 'M': out += "Jan"; break;
      case 'F': out += "January"; break;
      case 'd': out += "02"; break;
      case 'j': out += "2"; break;
      case 'D': out += "Mon"; break;
      case 'l': out += "Monday"; break;
      case 'g': out += "3"; break;
      case 'G': out += "15"; break;
      case 'h': out += "03"; break;
      case 'H': out += "15"; break;
      case 'a': out += "pm"; break;
      case 'A': out += "PM"; break;
      case 'i': out += "04"; break;
      case 's': out += "05"; break;
      case 'T': out += "MST"; break;
      case 'P': out += "-07:00"; break;
      case 'O': out += "-0700"; break;
      case 'r': out += "Mon, 02 Jan 2006 15:04:05 -0700"; break;
      default: out += c;
    }
  }
  return out;
}

void add_time_functions(FunctionTable& table) {
  using P = ParamKind;
  using Args = std::span<const Value>;
  table.add("dateformat", {[](Args args) {
                             return Value(format_time(args[0].as_time(), args[1].as_text()));
                           },
                           {P::Time, P::Text}});
  table.add("date", {[](Args args) {
                       return Value(format_time(args[0].as_time(), date_layout(args[1].as_text())));
                     },
                     {P::Time, P::Text}});
}

}  // namespace larch::templates
