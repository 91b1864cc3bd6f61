#pragma once
// "dateformat" and "date".
//
// Layouts are written in the reference-time notation: the reference time
// Monday, 2 January 2006, 15:04:05.999999999, at 7 hours behind UTC in the
// zone MST, written the way the result should look. Its elements:
//   year      2006, 06              month  January, Jan, 01, 1
//   day       02, _2 (blank-padded), 2     year day  002, __2
//   weekday   Monday, Mon           hour   15, 03, 3 (12-hour)
//   minute    04, 4                 second 05, 5
//   AM/PM     PM, pm                zone   MST (abbreviation)
//   offset    -0700 -07:00 -07 -070000 -07:00:00, and the same with Z in
//             place of "-", which print "Z" at offset zero
//   fraction  a point or comma followed by one to nine 0s (fixed digits)
//             or 9s (trailing zeros dropped), and no further digit
// Everything else is copied. "_2006" is a "_" followed by the year.
//
// The zone abbreviation is "UTC" at offset zero; otherwise the process's
// local zone's (TZ) when its offset at that instant is the time's own, else
// the offset as "-0700".

#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/language/function_table.h"

namespace larch::templates {

std::string format_time(const core::Time& time, std::string_view layout);

// Each date letter ("Y-m-d", "D, d M Y H:i:s O", ...) replaced by its
// reference-time element; every other character kept.
std::string date_layout(std::string_view format);

// Adds "dateformat" and "date".
void add_time_functions(FunctionTable& table);

}  // namespace larch::templates
