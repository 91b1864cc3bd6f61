// Feeds arbitrary bytes to the FastCGI record parser, whole and split in
// two, and the content of each PARAMS record to the name-value decoder and
// the request builder. Besides not crashing, both parses must agree, and no
// event may use more bytes than it was given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/fastcgi/name_value.h"
#include "framework/fastcgi/record_parser.h"
#include "framework/fastcgi/request_params.h"

namespace {

using larch::fastcgi::RecordParser;

// Every event of the pieces in turn, each record's content joined.
std::string trace(const std::vector<std::string_view>& pieces) {
  RecordParser parser;
  std::string out;
  std::string content;
  for (std::string_view piece : pieces) {
    while (true) {
      const RecordParser::Step step = parser.parse(piece);
      if (step.consumed > piece.size()) __builtin_trap();
      piece.remove_prefix(step.consumed);
      if (step.event == RecordParser::Event::need_more) {
        if (!piece.empty()) __builtin_trap();
        break;
      }
      if (step.event == RecordParser::Event::failed) return out + "failed";
      if (step.event == RecordParser::Event::content ||
          step.event == RecordParser::Event::record) {
        content.append(step.content.data(), step.content.size());
      }
      if (step.event == RecordParser::Event::end || step.event == RecordParser::Event::record) {
        const auto& header = parser.header();
        if (content.size() != header.content_length) __builtin_trap();
        out += std::to_string(header.type) + "/" + std::to_string(header.request_id) + ":" +
               content + "|";
        if (header.type == 4) {
          std::vector<larch::fastcgi::NameValue> pairs;
          if (larch::fastcgi::decode_pairs(content, pairs)) {
            larch::fastcgi::RequestTexts texts;
            larch::http::Request request;
            larch::fastcgi::fill_request(pairs, texts, request);
          }
        }
        content.clear();
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const std::size_t split = size == 0 ? 0 : bytes[0] % size;
  if (trace({data}) != trace({data.substr(0, split), data.substr(split)})) __builtin_trap();
  return 0;
}
