#pragma once
// What the admin pages never show. Secrets are shown as "******": the
// forgery-protection key, the session store's configuration text, and every
// password, key, secret, token or web hook URL inside a log output
// configuration.

#include <string>
#include <string_view>

namespace larch::admin {

inline constexpr std::string_view masked_secret = "******";

// A settings field whose whole value is a secret ("XSRFKey",
// "SessionProviderConfig").
bool is_secret_field(std::string_view name);

// A member of a JSON configuration that holds a secret: its name, in any
// case, contains "password", "secret", "token" or "key", or is "webhookurl"
// (the URL is the web hook's credential).
bool is_secret_member(std::string_view name);

// The JSON configuration text with the value of every secret member, at any
// depth, replaced by "******". The empty text stays empty; a text that is
// not JSON is a secret as a whole.
std::string mask_configuration(std::string_view json);

}  // namespace larch::admin
