#pragma once
// Why the request parser refused a head, with the status it is answered
// with and a short reason that follows the status text in the answer's body.

#include <cstdint>
#include <string_view>

namespace larch::http {

enum class ParseError : std::uint8_t {
  none,
  // Bytes and line ends: a CR without LF, a control byte other than a tab,
  // no end of the head within limits::max_head_bytes.
  bare_cr,
  invalid_byte,
  head_too_large,
  // The request line; a major version other than 1 is unsupported.
  malformed_request_line,
  invalid_method,
  malformed_version,
  unsupported_version,
  malformed_target,
  // Field lines; folding is a line that starts with a blank.
  obsolete_folding,
  malformed_field_line,
  invalid_field_name,
  // The fields the server reads itself: Host is required on HTTP/1.1 but
  // for CONNECT; the only transfer coding is one "chunked", on HTTP/1.1,
  // without Content-Length.
  bad_content_length,
  conflicting_content_length,
  repeated_host,
  missing_host,
  malformed_host,
  transfer_coding_in_http10,
  length_and_transfer_coding,
  unsupported_transfer_coding,
};

int error_status(ParseError error);
// "" for none.
std::string_view error_reason(ParseError error);

}  // namespace larch::http
