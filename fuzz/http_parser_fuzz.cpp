// Feeds arbitrary bytes to the request head parser, whole and split in two,
// and what follows a chunked head to the chunked decoder. Besides not
// crashing, both parses must agree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/http/chunked_decoder.h"
#include "framework/http/request_parser.h"

namespace {

using larch::http::ChunkedDecoder;
using larch::http::Request;
using larch::http::RequestParser;

std::string describe(const RequestParser& parser, RequestParser::Status status,
                     std::string_view data) {
  std::string out = std::to_string(static_cast<int>(status));
  if (status == RequestParser::Status::failed)
    return out + " " + std::to_string(static_cast<int>(parser.error()));
  if (status != RequestParser::Status::done) return out;
  Request request;
  parser.fill({data.data(), data.size()}, request);
  out += " " + std::string(request.method) + " " + std::string(request.target) + " " +
         request.path + " " + std::string(request.host) + " " +
         std::to_string(request.content_length) + " " + std::to_string(parser.head_size());
  for (const auto& field : request.header) out += "|" + field.name + ":" + field.value;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string data(reinterpret_cast<const char*>(bytes), size);
  RequestParser whole;
  const auto status = whole.parse(data);
  const std::string expected = describe(whole, status, data);

  const std::size_t split = size == 0 ? 0 : bytes[0] % size;
  RequestParser pieces;
  const auto first = pieces.parse(std::string_view(data).substr(0, split));
  const auto second = first == RequestParser::Status::need_more ? pieces.parse(data) : first;
  if (describe(pieces, second, data) != expected) __builtin_trap();

  if (status == RequestParser::Status::done && whole.chunked()) {
    ChunkedDecoder decoder;
    std::string_view body = std::string_view(data).substr(whole.head_size());
    while (!body.empty() && !decoder.done() && !decoder.failed()) {
      const auto step = decoder.decode({body.data(), body.size()}, 7);
      if (step.consumed == 0 || step.consumed > body.size() ||
          step.data_offset + step.data_size > step.consumed) {
        __builtin_trap();
      }
      body.remove_prefix(step.consumed);
    }
  }
  return 0;
}
