#include "framework/controller/xsrf.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <stdexcept>

#include "framework/core/hex_digit.h"

namespace larch::controller {
namespace {

std::string signature(std::string_view signed_part, std::string_view key) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
       mac.data(), &size);
  std::string out;
  core::append_lower_hex(out, std::span(mac.data(), size));
  return out;
}

}  // namespace

std::string new_xsrf_token() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("xsrf: the random source failed");
  }
  std::string token;
  core::append_lower_hex(token, bytes);
  return token;
}

std::string sign_xsrf_token(std::string_view token, std::int64_t issued, std::string_view key) {
  std::string value(token);
  value.push_back('|');
  value.append(std::to_string(issued));
  std::string mac = signature(value, key);
  value.push_back('|');
  value.append(mac);
  return value;
}

std::optional<std::string> verify_xsrf_cookie(std::string_view cookie_value, std::string_view key,
                                              std::int64_t lifetime, std::int64_t now) {
  std::size_t first = cookie_value.find('|');
  std::size_t last = cookie_value.rfind('|');
  if (first == std::string_view::npos || first == last || first == 0) return std::nullopt;
  std::string_view signed_part = cookie_value.substr(0, last);
  std::string_view mac = cookie_value.substr(last + 1);
  std::string expected = signature(signed_part, key);
  if (!same_token(mac, expected)) return std::nullopt;

  std::string_view issued_text = signed_part.substr(first + 1);
  std::int64_t issued = 0;
  auto [end, error] =
      std::from_chars(issued_text.data(), issued_text.data() + issued_text.size(), issued);
  if (error != std::errc{} || end != issued_text.data() + issued_text.size()) return std::nullopt;
  if (lifetime > 0 && (issued > now || now - issued > lifetime)) return std::nullopt;
  return std::string(cookie_value.substr(0, first));
}

std::string xsrf_set_cookie(std::string_view signed_value, std::int64_t lifetime, bool secure) {
  std::string cookie(xsrf_cookie_name);
  cookie.push_back('=');
  cookie.append(signed_value).append("; Path=/");
  if (lifetime > 0) cookie.append("; Max-Age=").append(std::to_string(lifetime));
  cookie.append("; HttpOnly");
  if (secure) cookie.append("; Secure");
  return cookie;
}

bool same_token(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace larch::controller
