// Feeds arbitrary bytes to the multipart parser twice, whole and cut into
// pieces whose sizes come from the input, and checks that both runs report
// the same events and the same failure, with events in a sound order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "framework/context/multipart_parser.h"

namespace {

using larch::context::MultipartLimits;
using larch::context::MultipartParser;
using larch::context::PartHeader;

class Recorder final : public MultipartParser::Handler {
 public:
  std::string events;

  std::optional<std::string> on_part(const PartHeader& header) override {
    if (in_part_) std::abort();
    in_part_ = true;
    events += "[" + header.name + "|" + header.filename + "|" + header.content_type + "]";
    return std::nullopt;
  }
  std::optional<std::string> on_data(std::string_view bytes) override {
    if (!in_part_ || bytes.empty()) std::abort();
    events += bytes;
    return std::nullopt;
  }
  std::optional<std::string> on_part_end() override {
    if (!in_part_) std::abort();
    in_part_ = false;
    events += ".";
    return std::nullopt;
  }

 private:
  bool in_part_ = false;
};

std::string run(std::string_view body, std::string_view cuts, const MultipartLimits& limits) {
  Recorder recorder;
  MultipartParser parser("b0", recorder, limits);
  std::optional<std::string> error;
  std::size_t next_cut = 0;
  while (!error && !body.empty()) {
    std::size_t piece = body.size();
    if (!cuts.empty()) {
      piece = 1 + static_cast<unsigned char>(cuts[next_cut++ % cuts.size()]) % 17;
    }
    piece = std::min(piece, body.size());
    error = parser.feed(body.substr(0, piece));
    body.remove_prefix(piece);
  }
  if (!error) error = parser.finish();
  return recorder.events + "|" + error.value_or("ok");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte says how many bytes of cut sizes follow.
  const std::size_t cut_bytes = std::min<std::size_t>(input[0] & 0x0f, size - 1);
  const std::string_view cuts = input.substr(1, cut_bytes);
  const std::string_view body = input.substr(1 + cut_bytes);
  const MultipartLimits limits{.max_parts = 8, .max_header_bytes = 256, .max_header_fields = 8};
  if (run(body, {}, limits) != run(body, cuts, limits)) std::abort();
  return 0;
}
