#include "framework/core/http_time.h"

namespace larch::core {
namespace {

constexpr const char* day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void put_two(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void format_http_time(std::chrono::sys_seconds at, std::array<char, http_time_size>& out) {
  using namespace std::chrono;
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  const weekday week_day{day};
  char* p = out.data();
  const char* name = day_names[week_day.c_encoding()];
  p[0] = name[0], p[1] = name[1], p[2] = name[2], p[3] = ',', p[4] = ' ';
  put_two(p + 5, static_cast<unsigned>(date.day()));
  p[7] = ' ';
  const char* month = month_names[static_cast<unsigned>(date.month()) - 1];
  p[8] = month[0], p[9] = month[1], p[10] = month[2], p[11] = ' ';
  const int y = static_cast<int>(date.year());
  put_two(p + 12, static_cast<unsigned>(y / 100));
  put_two(p + 14, static_cast<unsigned>(y % 100));
  p[16] = ' ';
  put_two(p + 17, static_cast<unsigned>(time.hours().count()));
  p[19] = ':';
  put_two(p + 20, static_cast<unsigned>(time.minutes().count()));
  p[22] = ':';
  put_two(p + 23, static_cast<unsigned>(time.seconds().count()));
  p[25] = ' ', p[26] = 'G', p[27] = 'M', p[28] = 'T';
}

std::string http_time(std::chrono::sys_seconds at) {
  std::array<char, http_time_size> text;
  format_http_time(at, text);
  return std::string(text.data(), text.size());
}

}  // namespace larch::core
