#include "framework/core/utf8.h"

#include "framework/core/ascii_case.h"

namespace larch::core {

DecodedRune decode_rune(std::string_view text) {
  if (text.empty()) return {replacement_rune, 0};
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};

  std::size_t size = 0;
  char32_t rune = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2, rune = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3, rune = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4, rune = b0 & 0x07, min = 0x10000;
  } else {
    return {replacement_rune, 1};
  }
  if (text.size() < size) return {replacement_rune, 1};
  for (std::size_t i = 1; i < size; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return {replacement_rune, 1};
    rune = (rune << 6) | (b & 0x3F);
  }
  if (rune < min || rune > max_rune || (rune >= 0xD800 && rune <= 0xDFFF)) {
    return {replacement_rune, 1};
  }
  return {rune, size};
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else {
      i += decode_rune(text.substr(i)).size;
    }
    ++count;
  }
  return count;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedRune r = decode_rune(text.substr(i));
    if (r.rune == replacement_rune && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

void append_rune(std::string& out, char32_t rune) {
  if (rune > max_rune || (rune >= 0xD800 && rune <= 0xDFFF)) rune = replacement_rune;
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

namespace {

// A block of case pairs: in [first, last], runes whose offset from first has
// the given parity map to rune + delta ("all" ignores parity).
enum class Parity { all, even, odd };
struct CaseRange {
  char32_t first;
  char32_t last;
  Parity parity;
  int delta;
};

// Sorted by first; the ranges do not overlap.
constexpr CaseRange lower_ranges[] = {
    {0x0041, 0x005A, Parity::all, 32},    // A-Z
    {0x00C0, 0x00D6, Parity::all, 32},    // Latin-1 capitals before the multiplication sign
    {0x00D8, 0x00DE, Parity::all, 32},
    {0x0100, 0x012F, Parity::even, 1},    // Latin Extended-A pairs
    {0x0130, 0x0130, Parity::all, -199},  // capital I with dot above -> i
    {0x0132, 0x0137, Parity::even, 1},
    {0x0139, 0x0148, Parity::even, 1},    // pairs start at odd code points: offset even
    {0x014A, 0x0177, Parity::even, 1},
    {0x0178, 0x0178, Parity::all, -121},  // Y with diaeresis -> U+00FF
    {0x0179, 0x017E, Parity::even, 1},
    {0x0386, 0x0386, Parity::all, 38},    // Greek tonos capitals
    {0x0388, 0x038A, Parity::all, 37},
    {0x038C, 0x038C, Parity::all, 64},
    {0x038E, 0x038F, Parity::all, 63},
    {0x0391, 0x03A1, Parity::all, 32},    // Greek capitals
    {0x03A3, 0x03AB, Parity::all, 32},
    {0x03D8, 0x03EF, Parity::even, 1},    // archaic Greek and Coptic pairs
    {0x0400, 0x040F, Parity::all, 80},    // Cyrillic capitals with marks
    {0x0410, 0x042F, Parity::all, 32},    // Cyrillic capitals
    {0x0460, 0x0481, Parity::even, 1},
    {0x048A, 0x04BF, Parity::even, 1},
    {0x04C0, 0x04C0, Parity::all, 15},
    {0x04C1, 0x04CE, Parity::even, 1},
    {0x04D0, 0x052F, Parity::even, 1},
    {0x0531, 0x0556, Parity::all, 48},    // Armenian capitals
    {0x1E00, 0x1E95, Parity::even, 1},    // Latin Extended Additional
    {0x1E9E, 0x1E9E, Parity::all, -7615}, // capital sharp s -> U+00DF
    {0x1EA0, 0x1EFF, Parity::even, 1},
    {0xFF21, 0xFF3A, Parity::all, 32},    // fullwidth A-Z
};

}  // namespace

char32_t to_lower_rune(char32_t rune) {
  if (rune < 0x80) return static_cast<unsigned char>(ascii::lower(static_cast<char>(rune)));
  for (const CaseRange& range : lower_ranges) {
    if (rune < range.first) break;
    if (rune > range.last) continue;
    const bool even = (rune - range.first) % 2 == 0;
    if (range.parity == Parity::all || (range.parity == Parity::even) == even) {
      return static_cast<char32_t>(static_cast<int>(rune) + range.delta);
    }
    return rune;
  }
  return rune;
}

void append_lower(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += ascii::lower(text[i]);
      ++i;
      continue;
    }
    const DecodedRune r = decode_rune(text.substr(i));
    const char32_t lower = to_lower_rune(r.rune);
    if (lower == r.rune) {
      out.append(text.substr(i, r.size));  // also keeps invalid bytes as they are
    } else {
      append_rune(out, lower);
    }
    i += r.size;
  }
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(out, text);
  return out;
}

}  // namespace larch::core
