#include "framework/templates/functions/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace larch::templates {
namespace {

using namespace std::chrono;

// Civil time in a zone `offset` seconds ahead of UTC.
core::Time civil(year_month_day date, hours h, minutes m, seconds s, int offset,
                 nanoseconds fraction = {}) {
  return core::Time{sys_days(date) + h + m + s + fraction - seconds(offset), offset};
}

constexpr int cet = 3600;

// Tuesday, 5 March 2024, 14:07:09 in a zone one hour ahead, named CET.
core::Time example() { return civil(2024y / March / 5, 14h, 7min, 9s, cet, 123456780ns); }

class TimeFunctions : public ::testing::Test {
 protected:
  // Central European rules without the zone database.
  void SetUp() override {
    const char* saved = std::getenv("TZ");
    saved_ = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

struct DateCase {
  const char* format;
  const char* expected;
};

TEST_F(TimeFunctions, EveryDateLetterPrintsItsElement) {
  const DateCase cases[] = {
      {"Y", "2024"}, {"y", "24"},  {"m", "03"},   {"n", "3"},       {"M", "Mar"},
      {"F", "March"}, {"d", "05"}, {"j", "5"},    {"D", "Tue"},     {"l", "Tuesday"},
      {"g", "2"},    {"G", "14"},  {"h", "02"},   {"H", "14"},      {"a", "pm"},
      {"A", "PM"},   {"i", "07"},  {"s", "09"},   {"T", "CET"},     {"P", "+01:00"},
      {"O", "+0100"}, {"r", "Tue, 05 Mar 2024 14:07:09 +0100"},
      {"Y-m-d", "2024-03-05"}, {"d.m.y H:i", "05.03.24 14:07"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_time(example(), date_layout(c.format)), c.expected) << c.format;
  }
}

TEST_F(TimeFunctions, DateKeepsOtherCharactersForTheLayout) {
  // "1" is left by the letter pass and then read as the month element.
  EXPECT_EQ(date_layout("Y 1 x!"), "2006 1 x!");
  EXPECT_EQ(format_time(example(), date_layout("Y 1 x!")), "2024 3 x!");
}

TEST_F(TimeFunctions, MorningHoursOnTheTwelveHourClock) {
  const auto midnight = civil(2024y / March / 5, 0h, 5min, 0s, cet);
  EXPECT_EQ(format_time(midnight, date_layout("g h a A G")), "12 12 am AM 00");
  const auto nine = civil(2024y / March / 5, 9h, 0min, 0s, cet);
  EXPECT_EQ(format_time(nine, date_layout("g h a")), "9 09 am");
}

struct LayoutCase {
  const char* layout;
  const char* expected;
};

TEST_F(TimeFunctions, LayoutElements) {
  const LayoutCase cases[] = {
      {"2006-01-02 15:04:05", "2024-03-05 14:07:09"},
      {"Mon Jan _2 3:4:5 PM MST", "Tue Mar  5 2:7:9 PM CET"},
      {"Monday, January 2, 06 pm", "Tuesday, March 5, 24 pm"},
      {"1 15", "3 14"},
      {"002 __2", "065  65"},
      {"_2006", "_2024"},
      {"05.000 05,000000", "09.123 09,123456"},
      {"05.999999999", "09.12345678"},
      {"-0700 -07:00 -07 -070000 -07:00:00", "+0100 +01:00 +01 +010000 +01:00:00"},
      {"Z0700 Z07:00", "+0100 +01:00"},
      {"Jun Tues MSTx", "Jun Tues CETx"},
      {".00x", ".12x"},
      {"1.0001", "3.0003"},  // a fraction followed by a digit is no fraction
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_time(example(), c.layout), c.expected) << c.layout;
  }
}

TEST_F(TimeFunctions, TrimmedFractionDisappearsWhenZero) {
  const auto whole = civil(2024y / March / 5, 14h, 7min, 9s, cet);
  EXPECT_EQ(format_time(whole, "05.999|05.000"), "09|09.000");
}

TEST_F(TimeFunctions, ZoneAtOtherOffsets) {
  const auto utc = civil(2024y / March / 5, 13h, 7min, 9s, 0);
  EXPECT_EQ(format_time(utc, "15:04 MST Z07:00 -07:00"), "13:07 UTC Z +00:00");
  // Summer time in the local zone.
  const auto summer = civil(2024y / July / 1, 12h, 0min, 0s, 2 * 3600);
  EXPECT_EQ(format_time(summer, "MST -0700"), "CEST +0200");
  // An offset the local zone does not have at that instant prints as a number.
  const auto india = civil(2024y / March / 5, 18h, 37min, 9s, 5 * 3600 + 1800);
  EXPECT_EQ(format_time(india, "MST"), "+0530");
  const auto newfoundland = civil(2024y / March / 5, 9h, 37min, 9s, -(3 * 3600 + 1800));
  EXPECT_EQ(format_time(newfoundland, "MST -07:00 -07"), "-0330 -03:30 -03");
}

TEST_F(TimeFunctions, DateBeforeTheEpochAndLeapDay) {
  const auto leap = civil(1960y / February / 29, 23h, 59min, 59s, 0);
  EXPECT_EQ(format_time(leap, "Monday 2006-01-02 002 15:04:05"), "Monday 1960-02-29 060 23:59:59");
}

}  // namespace
}  // namespace larch::templates
