#include "framework/logs/time_header.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace larch::logs {
namespace {

void put_digits(char* out, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// "YYYY/MM/DD HH:MM:SS." of one second, in local time.
struct SecondCache {
  std::time_t second = std::numeric_limits<std::time_t>::min();
  std::array<char, 20> text{};
};

void fill(SecondCache& cache, std::time_t second) {
  std::tm local{};
  localtime_r(&second, &local);
  char* out = cache.text.data();
  put_digits(out, (local.tm_year + 1900) % 10000, 4);
  out[4] = '/';
  put_digits(out + 5, local.tm_mon + 1, 2);
  out[7] = '/';
  put_digits(out + 8, local.tm_mday, 2);
  out[10] = ' ';
  put_digits(out + 11, local.tm_hour, 2);
  out[13] = ':';
  put_digits(out + 14, local.tm_min, 2);
  out[16] = ':';
  put_digits(out + 17, local.tm_sec, 2);
  out[19] = '.';
  cache.second = second;
}

}  // namespace

TimeHeader time_header(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  thread_local SecondCache cache;
  const auto whole = floor<seconds>(when);
  const std::time_t second = system_clock::to_time_t(whole);
  if (second != cache.second) fill(cache, second);
  TimeHeader header;
  std::copy(cache.text.begin(), cache.text.end(), header.begin());
  put_digits(header.data() + 20,
             static_cast<int>(duration_cast<milliseconds>(when - whole).count()), 3);
  header[23] = ' ';
  return header;
}

}  // namespace larch::logs
