#include "framework/core/http_date_parse.h"

#include <gtest/gtest.h>

namespace larch::core {
namespace {

using namespace std::chrono;

constexpr sys_seconds nov_6_1994 = sys_days{1994y / November / 6} + 8h + 49min + 37s;
const sys_seconds now_2025 = sys_days{2025y / June / 1};

TEST(HttpDateParse, ReadsTheThreeFormsOfOneDate) {
  for (std::string_view text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                                "Sun Nov  6 08:49:37 1994", "Sun Nov 06 08:49:37 1994"}) {
    EXPECT_EQ(parse_http_date(text, now_2025), nov_6_1994) << text;
  }
}

TEST(HttpDateParse, TwoDigitYearsAreNeverMoreThanFiftyYearsAhead) {
  struct Case {
    std::string_view text;
    int year;
  };
  for (const Case& c :
       {Case{"Monday, 06-Nov-06 08:49:37 GMT", 2006}, Case{"Sunday, 06-Nov-75 08:49:37 GMT", 2075},
        Case{"Saturday, 06-Nov-76 08:49:37 GMT", 1976}}) {
    const auto at = parse_http_date(c.text, now_2025);
    ASSERT_TRUE(at) << c.text;
    EXPECT_EQ(static_cast<int>(year_month_day{floor<days>(*at)}.year()), c.year) << c.text;
  }
}

TEST(HttpDateParse, RefusesAnythingElse) {
  for (std::string_view text : {
           "",
           "Sun, 06 Nov 1994 08:49:37 UTC",   // only GMT
           "Sun, 06 Nov 1994 08:49:37 GMT ",  // trailing blank
           "sun, 06 Nov 1994 08:49:37 GMT",   // names are case-sensitive
           "Sun, 6 Nov 1994 08:49:37 GMT",    // two-digit day
           "Sun, 31 Nov 1994 08:49:37 GMT",   // no such day
           "Sun, 06 Nov 1994 24:00:00 GMT",
           "Sun, 06 Nov 1994 08:60:00 GMT",
           "Sun, 06 Foo 1994 08:49:37 GMT",
           "Sun, 06 Nov 94 08:49:37 GMT",
           "Sun, 06-Nov-94 08:49:37 GMT",  // RFC 850 needs the long day name
           "Sun Nov  6 08:49:37 1994 GMT",
           "1994-11-06T08:49:37Z",
       }) {
    EXPECT_FALSE(parse_http_date(text, now_2025)) << text;
  }
}

}  // namespace
}  // namespace larch::core
