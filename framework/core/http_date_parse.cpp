#include "framework/core/http_date_parse.h"

#include <array>

namespace larch::core {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> short_days = {"Sun", "Mon", "Tue", "Wed",
                                                        "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> long_days = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the text from left to right; every step fails once one has failed.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool ok() const { return ok_; }
  bool at_end() const { return ok_ && text_.empty(); }

  void literal(std::string_view expected) {
    if (ok_ && text_.starts_with(expected)) {
      text_.remove_prefix(expected.size());
    } else {
      ok_ = false;
    }
  }

  template <std::size_t N>
  int name(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; ok_ && i < N; ++i) {
      if (text_.starts_with(names[i])) {
        text_.remove_prefix(names[i].size());
        return static_cast<int>(i);
      }
    }
    ok_ = false;
    return 0;
  }

  // Exactly `count` decimal digits; with `space_padded`, the first may be a blank.
  int digits(std::size_t count, bool space_padded = false) {
    if (!ok_ || text_.size() < count) {
      ok_ = false;
      return 0;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[i];
      if (c == ' ' && space_padded && i == 0 && count > 1) continue;
      if (c < '0' || c > '9') {
        ok_ = false;
        return 0;
      }
      value = value * 10 + (c - '0');
    }
    text_.remove_prefix(count);
    return value;
  }

 private:
  std::string_view text_;
  bool ok_ = true;
};

struct Fields {
  int year = 0;
  int month = 0;  // 0 to 11
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

void read_clock(Cursor& in, Fields& fields) {
  fields.hour = in.digits(2);
  in.literal(":");
  fields.minute = in.digits(2);
  in.literal(":");
  fields.second = in.digits(2);
}

std::optional<sys_seconds> to_time(const Fields& fields) {
  const year_month_day date{year{fields.year}, month{static_cast<unsigned>(fields.month + 1)},
                            day{static_cast<unsigned>(fields.day)}};
  // A leap second (60) is accepted as the form allows it.
  if (!date.ok() || fields.hour > 23 || fields.minute > 59 || fields.second > 60) {
    return std::nullopt;
  }
  return sys_days{date} + hours{fields.hour} + minutes{fields.minute} + seconds{fields.second};
}

std::optional<sys_seconds> imf_fixdate(std::string_view text) {
  Cursor in(text);
  Fields fields;
  in.name(short_days);
  in.literal(", ");
  fields.day = in.digits(2);
  in.literal(" ");
  fields.month = in.name(months);
  in.literal(" ");
  fields.year = in.digits(4);
  in.literal(" ");
  read_clock(in, fields);
  in.literal(" GMT");
  if (!in.at_end()) return std::nullopt;
  return to_time(fields);
}

std::optional<sys_seconds> rfc850_date(std::string_view text, sys_seconds now) {
  Cursor in(text);
  Fields fields;
  in.name(long_days);
  in.literal(", ");
  fields.day = in.digits(2);
  in.literal("-");
  fields.month = in.name(months);
  in.literal("-");
  const int two_digit_year = in.digits(2);
  in.literal(" ");
  read_clock(in, fields);
  in.literal(" GMT");
  if (!in.at_end()) return std::nullopt;
  const int this_year = static_cast<int>(year_month_day{floor<days>(now)}.year());
  const int latest = this_year + 50;
  fields.year = latest - ((latest - two_digit_year) % 100 + 100) % 100;
  return to_time(fields);
}

std::optional<sys_seconds> asctime_date(std::string_view text) {
  Cursor in(text);
  Fields fields;
  in.name(short_days);
  in.literal(" ");
  fields.month = in.name(months);
  in.literal(" ");
  fields.day = in.digits(2, true);
  in.literal(" ");
  read_clock(in, fields);
  in.literal(" ");
  fields.year = in.digits(4);
  if (!in.at_end()) return std::nullopt;
  return to_time(fields);
}

}  // namespace

std::optional<sys_seconds> parse_http_date(std::string_view text, sys_seconds now) {
  if (auto at = imf_fixdate(text)) return at;
  if (auto at = rfc850_date(text, now)) return at;
  return asctime_date(text);
}

}  // namespace larch::core
