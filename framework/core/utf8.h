#pragma once
// UTF-8 helpers. Invalid input is never an error here: each byte that does not
// start a well-formed sequence counts and decodes as one U+FFFD, so counting,
// padding and quoting neither lose nor merge bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace larch::core {

inline constexpr char32_t replacement_rune = 0xFFFD;
inline constexpr char32_t max_rune = 0x10FFFF;

struct DecodedRune {
  char32_t rune;     // U+FFFD for an invalid byte
  std::size_t size;  // bytes consumed: 1 to 4; 0 only for empty input
};

// The first rune of the text. Overlong forms, surrogates and values above
// U+10FFFF are invalid and consume one byte.
DecodedRune decode_rune(std::string_view text);

// Runes in the text, an invalid byte counting as one.
std::size_t count_code_points(std::string_view text);

bool is_valid_utf8(std::string_view text);

// Appends the rune's encoding; surrogates and values above U+10FFFF become U+FFFD.
void append_rune(std::string& out, char32_t rune);

// Simple (one-to-one) lower-case mapping for ASCII, Latin-1, Latin Extended-A,
// Latin Extended Additional, Greek, Cyrillic, Armenian and the fullwidth Latin
// letters; every other rune maps to itself.
char32_t to_lower_rune(char32_t rune);

// Lower-cases the text rune by rune; invalid bytes are copied unchanged.
void append_lower(std::string& out, std::string_view text);
std::string to_lower(std::string_view text);

}  // namespace larch::core
