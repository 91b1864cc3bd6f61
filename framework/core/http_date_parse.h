#pragma once
// Reading HTTP dates, as recipients must accept them: the IMF-fixdate form
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT") and the asctime form
// ("Sun Nov  6 08:49:37 1994"). Anything else, or a date that does not
// exist, reads as nothing.

#include <chrono>
#include <optional>
#include <string_view>

namespace larch::core {

// `now` decides the century of a two-digit year: the year is the latest one
// with those last two digits that is not more than 50 years after `now`.
std::optional<std::chrono::sys_seconds> parse_http_date(
    std::string_view text, std::chrono::sys_seconds now = std::chrono::floor<std::chrono::seconds>(
                               std::chrono::system_clock::now()));

}  // namespace larch::core
