#pragma once
// Cross-site request forgery tokens. The token is random; the "_xsrf" cookie
// carries it signed with `XSRFKey`:
//   <token>|<issued, Unix seconds>|<hex HMAC-SHA256 of "<token>|<issued>">
// A cookie is valid when its signature matches and, with a lifetime above 0,
// it was issued no longer than that many seconds ago.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace larch::controller {

inline constexpr std::string_view xsrf_cookie_name = "_xsrf";

// 32 hexadecimal digits from the system's random source.
std::string new_xsrf_token();

std::string sign_xsrf_token(std::string_view token, std::int64_t issued, std::string_view key);

// The token of a valid cookie value, or nullopt.
std::optional<std::string> verify_xsrf_cookie(std::string_view cookie_value, std::string_view key,
                                              std::int64_t lifetime, std::int64_t now);

// The "Set-Cookie" value: HttpOnly, for the whole site, Max-Age when the
// lifetime is above 0, Secure when HTTPS is on.
std::string xsrf_set_cookie(std::string_view signed_value, std::int64_t lifetime, bool secure);

// Constant-time comparison of two tokens.
bool same_token(std::string_view a, std::string_view b);

}  // namespace larch::controller
