#include "framework/fastcgi/record_writer.h"

#include <algorithm>

namespace larch::fastcgi {

HeaderBytes record_header(RecordType type, std::uint16_t request_id, std::size_t content_length) {
  return {static_cast<char>(protocol_version),
          static_cast<char>(type),
          static_cast<char>(request_id >> 8),
          static_cast<char>(request_id & 0xFF),
          static_cast<char>(content_length >> 8),
          static_cast<char>(content_length & 0xFF),
          0,
          0};
}

namespace {

RecordBytes with_body(HeaderBytes header, std::array<char, 8> body) {
  RecordBytes record{};
  std::copy(header.begin(), header.end(), record.begin());
  std::copy(body.begin(), body.end(), record.begin() + header_size);
  return record;
}

}  // namespace

RecordBytes end_request_record(std::uint16_t request_id, std::uint32_t app_status,
                               ProtocolStatus status) {
  return with_body(record_header(RecordType::end_request, request_id, 8),
                   {static_cast<char>(app_status >> 24), static_cast<char>(app_status >> 16),
                    static_cast<char>(app_status >> 8), static_cast<char>(app_status),
                    static_cast<char>(status), 0, 0, 0});
}

RecordBytes unknown_type_record(std::uint8_t type) {
  return with_body(record_header(RecordType::unknown_type, management_id, 8),
                   {static_cast<char>(type), 0, 0, 0, 0, 0, 0, 0});
}

void append_record(std::string& out, RecordType type, std::uint16_t request_id,
                   std::string_view content) {
  const HeaderBytes header = record_header(type, request_id, content.size());
  out.append(header.data(), header.size()).append(content);
}

}  // namespace larch::fastcgi
