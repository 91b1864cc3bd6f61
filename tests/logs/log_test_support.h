#pragma once
// Helpers of the logs tests: capturing a file descriptor, temporary
// directories, records at chosen times, and a fixed time zone.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/logs/record.h"
#include "framework/logs/time_header.h"
#include "tests/support/captured_output.h"
#include "tests/support/loopback_port.h"
#include "tests/support/temp_dir.h"

namespace larch::logs::testing {

using larch::testing::CapturedOutput;
using larch::testing::TempDir;
using larch::testing::unused_loopback_address;

inline void use_time_zone(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}

// A record owning its time header.
struct TestRecord {
  TimeHeader header;
  std::string base;
  Record record;
  TestRecord(int level, std::chrono::system_clock::time_point when, std::string base_text)
      : header(time_header(when)), base(std::move(base_text)) {
    record = Record{level, when, std::string_view(header.data(), header.size()), base};
  }
  TestRecord(const TestRecord&) = delete;
};

// Local civil time to a time point, in the zone in force.
inline std::chrono::system_clock::time_point local(int year, int month, int day, int hour = 0,
                                                   int minute = 0, int second = 0, int millis = 0) {
  std::tm civil{};
  civil.tm_year = year - 1900;
  civil.tm_mon = month - 1;
  civil.tm_mday = day;
  civil.tm_hour = hour;
  civil.tm_min = minute;
  civil.tm_sec = second;
  civil.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&civil)) +
         std::chrono::milliseconds(millis);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace larch::logs::testing
