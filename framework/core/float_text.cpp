#include "framework/core/float_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace larch::core {

void append_shortest_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
    return;
  }
  // Shortest scientific form first: its digits and exponent decide the layout.
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  int exponent = 0;
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);
  if (exponent < -4 || exponent >= 21) {
    out += sci;
    return;
  }

  std::string_view mantissa = sci.substr(0, e_pos);
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  // Digits without the point: d[.ddd] -> dddd.
  std::string_view first = mantissa.substr(0, 1);
  std::string_view rest = mantissa.size() > 2 ? mantissa.substr(2) : std::string_view{};
  const auto digit_count = static_cast<int>(1 + rest.size());
  auto digit = [&](int i) { return i == 0 ? first[0] : rest[static_cast<std::size_t>(i - 1)]; };

  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    for (int i = 0; i < digit_count; ++i) out += digit(i);
    return;
  }
  const int integer_digits = exponent + 1;
  for (int i = 0; i < integer_digits; ++i) out += i < digit_count ? digit(i) : '0';
  if (digit_count > integer_digits) {
    out += '.';
    for (int i = integer_digits; i < digit_count; ++i) out += digit(i);
  }
}

void append_complex(std::string& out, std::complex<double> value) {
  out += '(';
  append_shortest_float(out, value.real());
  const std::size_t imag_start = out.size();
  append_shortest_float(out, value.imag());
  if (out[imag_start] != '-' && out[imag_start] != '+') out.insert(imag_start, 1, '+');
  out += "i)";
}

}  // namespace larch::core
