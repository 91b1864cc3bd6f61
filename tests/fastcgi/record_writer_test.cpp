#include "framework/fastcgi/record_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::fastcgi {
namespace {

std::string text(const auto& bytes) { return std::string(bytes.data(), bytes.size()); }

TEST(RecordWriter, WritesTheRecordsThisSideSends) {
  const struct {
    const char* name;
    std::string written;
    std::string expected;
  } cases[] = {
      {"STDOUT header", text(record_header(RecordType::stdout_stream, 0x0102, 0xABCD)),
       std::string("\x01\x06\x01\x02\xab\xcd\x00\x00", 8)},
      {"END_REQUEST", text(end_request_record(7, 0x01020304, ProtocolStatus::request_complete)),
       std::string("\x01\x03\x00\x07\x00\x08\x00\x00\x01\x02\x03\x04\x00\x00\x00\x00", 16)},
      {"END_REQUEST of an unknown role",
       text(end_request_record(1, 0, ProtocolStatus::unknown_role)),
       std::string("\x01\x03\x00\x01\x00\x08\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00", 16)},
      {"UNKNOWN_TYPE", text(unknown_type_record(42)),
       std::string("\x01\x0b\x00\x00\x00\x08\x00\x00\x2a\x00\x00\x00\x00\x00\x00\x00", 16)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.written, c.expected) << c.name;
  }
  std::string record;
  append_record(record, RecordType::get_values_result, 0, "\x0f\x01" "FCGI_MPXS_CONNS1");
  EXPECT_EQ(record, std::string("\x01\x0a\x00\x00\x00\x12\x00\x00\x0f\x01", 10) +
                        "FCGI_MPXS_CONNS1");
}

}  // namespace
}  // namespace larch::fastcgi
