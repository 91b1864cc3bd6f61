#pragma once
// The access log record of one request, as the request road and the error
// answer write it: only while the access log is on, and for a static path
// only while static logs are on too.

#include <chrono>
#include <optional>

#include "framework/http/request.h"
#include "framework/logs/source_location.h"
#include "framework/settings/settings.h"

namespace larch::context {

// `start` is the start of the road, none for an early record (which also
// has no elapsed time). The record's position is the caller's.
void log_access_record(const settings::Settings& settings, const http::Request& request, int status,
                       std::optional<std::chrono::system_clock::time_point> start,
                       std::chrono::nanoseconds elapsed,
                       logs::SourceLocation where = logs::SourceLocation::current());

}  // namespace larch::context
