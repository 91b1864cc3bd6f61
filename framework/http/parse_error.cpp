#include "framework/http/parse_error.h"

#include <array>

namespace larch::http {
namespace {

struct Refusal {
  ParseError error;
  int status;
  std::string_view reason;
};

constexpr std::array refusals = {
    Refusal{ParseError::none, 0, ""},
    Refusal{ParseError::bare_cr, 400, "bare CR in header"},
    Refusal{ParseError::invalid_byte, 400, "invalid byte in header"},
    Refusal{ParseError::head_too_large, 431, ""},
    Refusal{ParseError::malformed_request_line, 400, "malformed request line"},
    Refusal{ParseError::invalid_method, 400, "invalid method"},
    Refusal{ParseError::malformed_version, 400, "malformed HTTP version"},
    Refusal{ParseError::unsupported_version, 505, "unsupported protocol version"},
    Refusal{ParseError::malformed_target, 400, "malformed request target"},
    Refusal{ParseError::obsolete_folding, 400, "obsolete line folding"},
    Refusal{ParseError::malformed_field_line, 400, "malformed header line"},
    Refusal{ParseError::invalid_field_name, 400, "invalid header name"},
    Refusal{ParseError::bad_content_length, 400, "bad Content-Length"},
    Refusal{ParseError::conflicting_content_length, 400, "conflicting Content-Length"},
    Refusal{ParseError::repeated_host, 400, "too many Host headers"},
    Refusal{ParseError::missing_host, 400, "missing required Host header"},
    Refusal{ParseError::malformed_host, 400, "malformed Host header"},
    Refusal{ParseError::transfer_coding_in_http10, 400, "Transfer-Encoding in an HTTP/1.0 request"},
    Refusal{ParseError::length_and_transfer_coding, 400,
            "both Content-Length and Transfer-Encoding"},
    Refusal{ParseError::unsupported_transfer_coding, 501, "unsupported transfer encoding"},
};

// Every error has its row, in the order of the enumeration.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < refusals.size(); ++i) {
    if (static_cast<std::size_t>(refusals[i].error) != i) return false;
  }
  return static_cast<std::size_t>(ParseError::unsupported_transfer_coding) + 1 == refusals.size();
}
static_assert(rows_in_order());

}  // namespace

int error_status(ParseError error) { return refusals[static_cast<std::size_t>(error)].status; }

std::string_view error_reason(ParseError error) {
  return refusals[static_cast<std::size_t>(error)].reason;
}

}  // namespace larch::http
