#pragma once
// The wait that a "Retry-After" field asks for: a number of seconds, or an
// HTTP date from which the time until then is taken (none once it passed).

#include <chrono>
#include <optional>
#include <string_view>

namespace larch::acme {

std::optional<std::chrono::seconds> retry_after(
    std::string_view field, std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace larch::acme
