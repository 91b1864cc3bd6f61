#pragma once
// The numbers of the FastCGI 1.0 protocol.

#include <cstddef>
#include <cstdint>

namespace larch::fastcgi {

inline constexpr std::uint8_t protocol_version = 1;
inline constexpr std::size_t header_size = 8;
inline constexpr std::size_t max_content_size = 0xFFFF;
// Management records (GET_VALUES and its result, UNKNOWN_TYPE) carry this id.
inline constexpr std::uint16_t management_id = 0;

enum class RecordType : std::uint8_t {
  begin_request = 1,
  abort_request = 2,
  end_request = 3,
  params = 4,
  stdin_stream = 5,
  stdout_stream = 6,
  stderr_stream = 7,
  data = 8,
  get_values = 9,
  get_values_result = 10,
  unknown_type = 11,
};

enum class Role : std::uint16_t { responder = 1, authorizer = 2, filter = 3 };

// The flags byte of BEGIN_REQUEST: without it the application closes the
// connection once it has answered.
inline constexpr std::uint8_t keep_connection_flag = 1;

enum class ProtocolStatus : std::uint8_t {
  request_complete = 0,
  cant_multiplex = 1,
  overloaded = 2,
  unknown_role = 3,
};

}  // namespace larch::fastcgi
