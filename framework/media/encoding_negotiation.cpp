#include "framework/media/encoding_negotiation.h"

#include <array>
#include <charconv>
#include <string>
#include <system_error>

#include "framework/core/ascii_class.h"
#include "framework/media/encoder.h"

namespace larch::media {
namespace {

// A decimal number with an optional sign; anything else weighs 0.
double read_number(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars would take a second "-"; a leading blank it refuses itself.
  if (text.empty() || text.front() == '-' || text.front() == '+' || error != std::errc{} ||
      end != text.data() + text.size()) {
    return 0;
  }
  return negative ? -value : value;
}

// The weight of an item's parameter: every "q=" removed, then read as a
// number.
double read_weight(std::string_view parameter) {
  std::array<char, 64> small;
  std::string large;
  char* out = small.data();
  if (parameter.size() > small.size()) {
    large.resize(parameter.size());
    out = large.data();
  }
  std::size_t length = 0;
  for (std::size_t i = 0; i < parameter.size();) {
    if (parameter.compare(i, 2, "q=") == 0) {
      i += 2;
    } else {
      out[length++] = parameter[i++];
    }
  }
  return read_number(std::string_view(out, length));
}

}  // namespace

std::string_view negotiate_encoding(std::string_view method, std::string_view accept_encoding,
                                    const CompressionSettings& settings) {
  if (!settings.includes_method(method) || accept_encoding.empty()) return {};
  const Encoder* best = nullptr;
  double best_weight = 0;
  for (;;) {
    const auto comma = accept_encoding.find(',');
    const std::string_view item = core::ascii::trim_space(accept_encoding.substr(0, comma));
    if (!item.empty()) {
      const auto first_semicolon = item.find(';');
      const Encoder* encoder = find_encoder(item.substr(0, first_semicolon));
      if (encoder != nullptr) {
        if (first_semicolon == std::string_view::npos) return content_encoding(encoder->coding);
        const std::string_view parameter = item.substr(first_semicolon + 1);
        if (parameter.find(';') == std::string_view::npos) {
          const double weight = read_weight(parameter);
          if (weight > best_weight) {
            best = encoder;
            best_weight = weight;
          }
        }
      }
    }
    if (comma == std::string_view::npos) break;
    accept_encoding.remove_prefix(comma + 1);
  }
  return best == nullptr ? std::string_view() : content_encoding(best->coding);
}

}  // namespace larch::media
