#include "framework/core/formatter.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "framework/core/float_text.h"
#include "framework/core/text_form.h"
#include "framework/core/utf8.h"

namespace larch::core {
namespace {

// Widths and precisions above this are refused, so that a format cannot ask
// for gigabytes of padding.
constexpr int max_width = 1'000'000;

struct Spec {
  bool minus = false;
  bool plus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  char32_t verb = 'v';

  bool plain() const {
    return !minus && !plus && !sharp && !space && !zero && width < 0 && precision < 0;
  }
};

std::string_view kind_name(const Value& value) {
  switch (value.kind()) {
    case Kind::Nil: return "<nil>";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Uint: return "uint";
    case Kind::Float: return "float64";
    case Kind::Complex: return "complex128";
    case Kind::Text: return "string";
    case Kind::Html: return "html";
    case Kind::HtmlAttr: return "htmlattr";
    case Kind::JS: return "js";
    case Kind::JSStr: return "jsstr";
    case Kind::CSS: return "css";
    case Kind::URL: return "url";
    case Kind::Srcset: return "srcset";
    case Kind::Time: return "time";
    case Kind::List: return "list";
    case Kind::Map: return "map";
    case Kind::Record: {
      const std::string& name = value.as_record().type_name;
      return name.empty() ? std::string_view("record") : std::string_view(name);
    }
    case Kind::Function: return "func";
    case Kind::Error: return "error";
  }
  return "?";
}

// "<nil>" for the absent value, else "kind=value".
void append_typed(std::string& out, const Value& value) {
  if (value.is_nil()) {
    out += "<nil>";
    return;
  }
  out += kind_name(value);
  out += '=';
  append_text(out, value);
}

void bad_verb(std::string& out, char32_t verb, const Value& value) {
  out += "%!";
  append_rune(out, verb);
  out += '(';
  append_typed(out, value);
  out += ')';
}

// Pads what was written since start to the width, counted in runes. A longer
// piece is never cut.
void pad_from(std::string& out, std::size_t start, const Spec& spec) {
  if (spec.width <= 0) return;
  const std::size_t have = count_code_points(std::string_view(out).substr(start));
  const auto width = static_cast<std::size_t>(spec.width);
  if (have >= width) return;
  if (spec.minus) {
    out.append(width - have, ' ');
  } else {
    out.insert(start, width - have, ' ');
  }
}

// Writes sign, prefix, leading zeros and digits (all ASCII), padded to the
// width: zeros go between the prefix and the digits when zero padding is on.
void emit_number(std::string& out, const Spec& spec, char sign, std::string_view prefix,
                 std::size_t leading_zeros, std::string_view digits, bool zero_pad) {
  const std::size_t length = (sign ? 1 : 0) + prefix.size() + leading_zeros + digits.size();
  const std::size_t fill =
      spec.width > 0 && static_cast<std::size_t>(spec.width) > length
          ? static_cast<std::size_t>(spec.width) - length
          : 0;
  if (fill && !spec.minus && !zero_pad) out.append(fill, ' ');
  if (sign) out += sign;
  out += prefix;
  if (fill && !spec.minus && zero_pad) out.append(fill, '0');
  out.append(leading_zeros, '0');
  out += digits;
  if (fill && spec.minus) out.append(fill, ' ');
}

char sign_for(bool negative, const Spec& spec) {
  if (negative) return '-';
  if (spec.plus) return '+';
  if (spec.space) return ' ';
  return 0;
}

void append_hex_escape(std::string& out, char kind, std::uint32_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '\\';
  out += kind;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

// Runes that are shown as they are inside quotes. An approximation of the
// usual "printable" class: controls, format characters, separators other than
// the blank, private use and non-characters are escaped.
bool is_printable(char32_t rune) {
  if (rune < 0x20 || (rune >= 0x7F && rune <= 0x9F)) return false;
  if (rune == 0xA0 || rune == 0xAD || rune == 0x1680 || rune == 0x061C || rune == 0x180E) {
    return false;
  }
  if (rune >= 0x2000 && rune <= 0x200F) return false;
  if (rune >= 0x2028 && rune <= 0x202F) return false;
  if (rune >= 0x205F && rune <= 0x206F) return false;
  if (rune == 0x3000 || rune == 0xFEFF) return false;
  if (rune >= 0xE000 && rune <= 0xF8FF) return false;
  if (rune >= 0xFFF9 && rune <= 0xFFFB) return false;
  if ((rune & 0xFFFE) == 0xFFFE) return false;
  if (rune >= 0xFDD0 && rune <= 0xFDEF) return false;
  if (rune >= 0xE0000) return false;
  return true;
}

void append_quoted_rune(std::string& out, char32_t rune, char quote, bool ascii_only) {
  if (rune == static_cast<char32_t>(quote) || rune == '\\') {
    out += '\\';
    out += static_cast<char>(rune);
    return;
  }
  if (is_printable(rune) && (!ascii_only || rune < 0x80)) {
    append_rune(out, rune);
    return;
  }
  switch (rune) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (rune < 0x80) {
    append_hex_escape(out, 'x', rune, 2);
  } else if (rune < 0x10000) {
    append_hex_escape(out, 'u', rune, 4);
  } else {
    append_hex_escape(out, 'U', rune, 8);
  }
}

void append_quoted(std::string& out, std::string_view text, bool ascii_only) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const DecodedRune r = decode_rune(text.substr(i));
    if (r.rune == replacement_rune && r.size == 1) {
      append_hex_escape(out, 'x', static_cast<unsigned char>(text[i]), 2);
    } else {
      append_quoted_rune(out, r.rune, '"', ascii_only);
    }
    i += r.size;
  }
  out += '"';
}

// A raw back-quoted form is possible for valid text without back quotes and
// without controls other than the tab.
bool can_backquote(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const DecodedRune r = decode_rune(text.substr(i));
    if (r.rune == replacement_rune && r.size == 1) return false;
    if (r.rune == '`' || r.rune == 0xFEFF || r.rune == 0x7F) return false;
    if (r.rune < 0x20 && r.rune != '\t') return false;
    i += r.size;
  }
  return true;
}

// The first `precision` runes of the text (all of it without a precision).
std::string_view truncate_runes(std::string_view text, int precision) {
  if (precision < 0) return text;
  std::size_t i = 0;
  for (int n = 0; n < precision && i < text.size(); ++n) {
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : decode_rune(text.substr(i)).size;
  }
  return text.substr(0, i);
}

void format_text(std::string& out, const Spec& spec, std::string_view text) {
  if (spec.verb == 'v' || spec.verb == 's') {
    // The common case, padded without moving what was written.
    text = truncate_runes(text, spec.precision);
    const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    const std::size_t have = width ? count_code_points(text) : 0;
    const std::size_t fill = have < width ? width - have : 0;
    if (!spec.minus) out.append(fill, ' ');
    out += text;
    if (spec.minus) out.append(fill, ' ');
    return;
  }
  const std::size_t start = out.size();
  switch (spec.verb) {
    case 'q': {
      text = truncate_runes(text, spec.precision);
      if (spec.sharp && can_backquote(text)) {
        out += '`';
        out += text;
        out += '`';
      } else {
        append_quoted(out, text, spec.plus);
      }
      break;
    }
    default: {  // 'x' or 'X': the bytes in hex
      static constexpr char lower[] = "0123456789abcdef";
      static constexpr char upper[] = "0123456789ABCDEF";
      const char* digits = spec.verb == 'X' ? upper : lower;
      std::size_t length = text.size();
      if (spec.precision >= 0 && static_cast<std::size_t>(spec.precision) < length) {
        length = static_cast<std::size_t>(spec.precision);
      }
      for (std::size_t i = 0; i < length; ++i) {
        if (spec.space && i > 0) out += ' ';
        if (spec.sharp && (spec.space || i == 0)) out += spec.verb == 'X' ? "0X" : "0x";
        const auto byte = static_cast<unsigned char>(text[i]);
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
      }
      break;
    }
  }
  pad_from(out, start, spec);
}

void format_integer(std::string& out, const Spec& spec, bool negative, std::uint64_t magnitude) {
  switch (spec.verb) {
    case 'c': {
      const std::size_t start = out.size();
      append_rune(out, negative || magnitude > max_rune ? replacement_rune
                                                        : static_cast<char32_t>(magnitude));
      pad_from(out, start, spec);
      return;
    }
    case 'q': {
      const std::size_t start = out.size();
      const char32_t rune = negative || magnitude > max_rune ? replacement_rune
                                                             : static_cast<char32_t>(magnitude);
      out += '\'';
      append_quoted_rune(out, rune, '\'', spec.plus);
      out += '\'';
      pad_from(out, start, spec);
      return;
    }
    case 'U': {
      char buf[24];
      const auto result = std::to_chars(buf, buf + sizeof buf, magnitude, 16);
      std::string_view digits(buf, static_cast<std::size_t>(result.ptr - buf));
      for (char* p = buf; p != result.ptr; ++p) *p = static_cast<char>(std::toupper(*p));
      const std::size_t zeros = digits.size() < 4 ? 4 - digits.size() : 0;
      emit_number(out, spec, negative ? '-' : 0, "U+", zeros, digits, false);
      return;
    }
    default: break;
  }

  int base = 10;
  std::string_view prefix;
  switch (spec.verb) {
    case 'b': base = 2, prefix = spec.sharp ? "0b" : ""; break;
    case 'o': base = 8, prefix = spec.sharp && magnitude != 0 ? "0" : ""; break;
    case 'O': base = 8, prefix = "0o"; break;
    case 'x': base = 16, prefix = spec.sharp ? "0x" : ""; break;
    case 'X': base = 16, prefix = spec.sharp ? "0X" : ""; break;
    default: break;
  }
  char buf[72];
  const auto result = std::to_chars(buf, buf + sizeof buf, magnitude, base);
  if (spec.verb == 'X') {
    for (char* p = buf; p != result.ptr; ++p) *p = static_cast<char>(std::toupper(*p));
  }
  std::string_view digits(buf, static_cast<std::size_t>(result.ptr - buf));
  std::size_t leading_zeros = 0;
  if (spec.precision >= 0) {
    if (spec.precision == 0 && magnitude == 0) digits = {};
    if (static_cast<std::size_t>(spec.precision) > digits.size()) {
      leading_zeros = static_cast<std::size_t>(spec.precision) - digits.size();
    }
  }
  emit_number(out, spec, sign_for(negative, spec), prefix, leading_zeros, digits,
              spec.zero && spec.precision < 0);
}

// %v %g %G %e %E %f %F of one double.
void format_float(std::string& out, const Spec& spec, double value) {
  const bool negative = std::signbit(value);
  if (std::isnan(value) || std::isinf(value)) {
    // Not numbers to zero-pad; an infinity always shows its sign.
    std::string_view body = std::isnan(value) ? "NaN" : "Inf";
    char sign = std::isnan(value) ? sign_for(false, spec) : (negative ? '-' : '+');
    if (spec.space && !spec.plus && !negative) sign = ' ';
    emit_number(out, spec, sign, "", 0, body, false);
    return;
  }
  const double magnitude = std::fabs(value);
  const char32_t verb = spec.verb == 'v' ? U'g' : spec.verb;

  std::string shortest;
  std::array<char, 400> stack;
  std::string heap;
  std::string_view body;
  if ((verb == 'g' || verb == 'G') && spec.precision < 0) {
    append_shortest_float(shortest, magnitude);
    body = shortest;
  } else {
    int precision = spec.precision >= 0 ? spec.precision : 6;
    std::chars_format format = std::chars_format::general;
    if (verb == 'e' || verb == 'E') format = std::chars_format::scientific;
    if (verb == 'f' || verb == 'F') format = std::chars_format::fixed;
    const std::size_t need = 330 + static_cast<std::size_t>(precision);
    char* first = stack.data();
    if (need > stack.size()) {
      heap.resize(need);
      first = heap.data();
    }
    const auto result = std::to_chars(first, first + need, magnitude, format, precision);
    body = std::string_view(first, static_cast<std::size_t>(result.ptr - first));
  }
  const std::size_t start = out.size();
  emit_number(out, spec, sign_for(negative, spec), "", 0, body, spec.zero);
  if (verb == 'E' || verb == 'G') {
    for (std::size_t i = start; i < out.size(); ++i) {
      if (out[i] == 'e') out[i] = 'E';
    }
  }
}

void format_complex(std::string& out, Spec spec, std::complex<double> value) {
  out += '(';
  format_float(out, spec, value.real());
  spec.plus = true;
  format_float(out, spec, value.imag());
  out += "i)";
}

bool is_one_of(char32_t verb, std::u32string_view verbs) {
  return verbs.find(verb) != std::u32string_view::npos;
}

void format_value(std::string& out, const Spec& spec, const Value& value);

void format_value(std::string& out, const Spec& spec, const Value& value) {
  if (spec.verb == 'v' && spec.plain()) {
    append_text(out, value);
    return;
  }
  const char32_t verb = spec.verb;
  switch (value.kind()) {
    case Kind::Nil:
      if (verb != 'v') return bad_verb(out, verb, value);
      return format_text(out, spec, "<nil>");
    case Kind::Bool: {
      if (verb != 'v' && verb != 't') return bad_verb(out, verb, value);
      Spec text = spec;
      text.verb = 's';
      text.precision = -1;
      return format_text(out, text, value.as_bool() ? "true" : "false");
    }
    case Kind::Int:
    case Kind::Uint: {
      if (!is_one_of(verb, U"vdboOxXcqU")) return bad_verb(out, verb, value);
      const bool is_signed = value.kind() == Kind::Int;
      const bool negative = is_signed && value.as_int() < 0;
      const std::uint64_t magnitude =
          is_signed ? (negative ? 0 - static_cast<std::uint64_t>(value.as_int())
                                : static_cast<std::uint64_t>(value.as_int()))
                    : value.as_uint();
      Spec number = spec;
      if (verb == 'v') number.verb = 'd';
      return format_integer(out, number, negative, magnitude);
    }
    case Kind::Float:
      if (!is_one_of(verb, U"vgGeEfF")) return bad_verb(out, verb, value);
      return format_float(out, spec, value.as_float());
    case Kind::Complex:
      if (!is_one_of(verb, U"vgGeEfF")) return bad_verb(out, verb, value);
      return format_complex(out, spec, value.as_complex());
    case Kind::Time:
    case Kind::Error:
    case Kind::Function: {
      // Shown through their text form, as text.
      if (!is_one_of(verb, value.kind() == Kind::Function ? U"v" : U"vsqxX")) {
        return bad_verb(out, verb, value);
      }
      if (value.kind() == Kind::Error) return format_text(out, spec, value.as_text());
      return format_text(out, spec, to_text(value));
    }
    case Kind::List:
      return append_sequence(out, "[", value.as_list(), ']',
                             [&](const Value& element) { format_value(out, spec, element); });
    case Kind::Map:
      return append_sequence(out, "map[", value.as_map(), ']', [&](const Map::Entry& entry) {
        format_value(out, spec, entry.first);
        out += ':';
        format_value(out, spec, entry.second);
      });
    case Kind::Record:
      return append_sequence(out, "{", value.as_record().fields, '}',
                             [&](const Field& field) { format_value(out, spec, field.value); });
    default:  // the text kinds
      if (!is_one_of(verb, U"vsqxX")) return bad_verb(out, verb, value);
      return format_text(out, spec, value.as_text());
  }
}

// Reads a decimal number at format[i], advancing i. Returns -1 for a number
// above max_width (its digits are still consumed), -2 when there is no digit.
int parse_number(std::string_view format, std::size_t& i) {
  if (i >= format.size() || format[i] < '0' || format[i] > '9') return -2;
  long long n = 0;
  for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
    if (n <= max_width) n = n * 10 + (format[i] - '0');
  }
  return n > max_width ? -1 : static_cast<int>(n);
}

// The next argument as a width or precision: an integer within +-max_width.
std::optional<int> int_argument(std::span<const Value> args, std::size_t& next) {
  if (next >= args.size()) return std::nullopt;
  const Value& arg = args[next++];
  if (arg.kind() == Kind::Int && arg.as_int() >= -max_width && arg.as_int() <= max_width) {
    return static_cast<int>(arg.as_int());
  }
  if (arg.kind() == Kind::Uint && arg.as_uint() <= static_cast<std::uint64_t>(max_width)) {
    return static_cast<int>(arg.as_uint());
  }
  return std::nullopt;
}

}  // namespace

void format_to(std::string& out, std::string_view format, std::span<const Value> args) {
  std::size_t next = 0;
  std::size_t i = 0;
  const std::size_t n = format.size();
  while (i < n) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out += format.substr(i);
      break;
    }
    out += format.substr(i, percent - i);
    i = percent + 1;

    Spec spec;
    for (; i < n; ++i) {
      const char c = format[i];
      if (c == '-') {
        spec.minus = true, spec.zero = false;
      } else if (c == '+') {
        spec.plus = true;
      } else if (c == '#') {
        spec.sharp = true;
      } else if (c == ' ') {
        spec.space = true;
      } else if (c == '0') {
        spec.zero = !spec.minus;
      } else {
        break;
      }
    }

    if (i < n && format[i] == '*') {
      ++i;
      const std::optional<int> width = int_argument(args, next);
      if (!width) {
        out += "%!(BADWIDTH)";
      } else if (*width < 0) {
        spec.minus = true, spec.zero = false;
        spec.width = -*width;
      } else {
        spec.width = *width;
      }
    } else if (const int width = parse_number(format, i); width == -1) {
      out += "%!(BADWIDTH)";
    } else if (width >= 0) {
      spec.width = width;
    }

    if (i < n && format[i] == '.') {
      ++i;
      if (i < n && format[i] == '*') {
        ++i;
        const std::optional<int> precision = int_argument(args, next);
        if (!precision) {
          out += "%!(BADPREC)";
        } else if (*precision >= 0) {
          spec.precision = *precision;  // a negative one means none
        }
      } else if (const int precision = parse_number(format, i); precision == -1) {
        out += "%!(BADPREC)";
      } else {
        spec.precision = precision < 0 ? 0 : precision;  // "%.f": precision zero
      }
    }

    if (i >= n) {
      out += "%!(NOVERB)";
      break;
    }
    const DecodedRune verb = decode_rune(format.substr(i));
    i += verb.size;
    spec.verb = verb.rune;
    if (verb.rune == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      append_rune(out, verb.rune);
      out += "(MISSING)";
      continue;
    }
    if (spec.verb == 'v') spec.plus = false, spec.sharp = false;
    format_value(out, spec, args[next++]);
  }

  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      append_typed(out, args[k]);
    }
    out += ')';
  }
}

std::string format(std::string_view format, std::span<const Value> args) {
  std::string out;
  format_to(out, format, args);
  return out;
}

}  // namespace larch::core
