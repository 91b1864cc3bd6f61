#pragma once
// The bytes of the records this side sends. Nothing is padded: padding is
// the sender's choice.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/fastcgi/protocol.h"

namespace larch::fastcgi {

using HeaderBytes = std::array<char, header_size>;
using RecordBytes = std::array<char, header_size + 8>;  // a header and an 8-byte body

// The header of a record with `content_length` (at most max_content_size)
// bytes of content.
HeaderBytes record_header(RecordType type, std::uint16_t request_id, std::size_t content_length);

RecordBytes end_request_record(std::uint16_t request_id, std::uint32_t app_status,
                               ProtocolStatus status);
// The answer to a record of a type this side does not take.
RecordBytes unknown_type_record(std::uint8_t type);

// Appends a whole record; `content` is at most max_content_size bytes.
void append_record(std::string& out, RecordType type, std::uint16_t request_id,
                   std::string_view content);

}  // namespace larch::fastcgi
