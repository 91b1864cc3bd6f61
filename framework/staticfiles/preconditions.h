#pragma once
// Conditional request fields against a file's modification time, in the
// order and with the precedence of RFC 9110 (section 13.2.2). No entity tag
// is ever sent, so "If-Match" passes and "If-None-Match" matches only with
// "*". Dates compare in whole seconds; a file whose modification time is
// the Unix epoch has no date to compare (no "Last-Modified" is sent for it).

#include <string_view>

#include "framework/http/header.h"
#include "framework/staticfiles/file_status.h"

namespace larch::staticfiles {

enum class Precondition {
  proceed,
  not_modified,  // 304
  failed,        // 412
};

Precondition evaluate_preconditions(const http::Header& request_header, FileTime modified);

// True when an "If-Modified-Since" field is not earlier than `modified`.
bool not_modified_since(const http::Header& request_header, FileTime modified);

// True unless an "If-Range" field is present and does not match: an entity
// tag never does, a date only when it equals `modified` in whole seconds.
bool if_range_matches(const http::Header& request_header, FileTime modified);

// False for the Unix epoch, which stands for an unknown time.
bool has_date(FileTime modified);

}  // namespace larch::staticfiles
