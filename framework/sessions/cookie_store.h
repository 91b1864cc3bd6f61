#pragma once
// The "cookie" store: the whole session travels in its cookie, sealed with
// AES-256-GCM, so that the server keeps nothing and any process given the
// same secret serves the session. The token is unpadded base64url of
//   version (1 byte) | expiry (8 bytes, Unix seconds, big-endian) | sealed
// where the sealed plaintext is
//   issued (8 bytes) | id size (1 byte) | id | the encoded data
// and the cookie's name, the version and the expiry are authenticated with
// it, so a cookie cannot be renamed or made to live longer. A cookie is not
// issued again until its data changes or half its lifetime has passed.

#include <chrono>
#include <string>

#include "framework/sessions/cookie_cipher.h"
#include "framework/sessions/session_id.h"
#include "framework/sessions/store.h"

namespace larch::sessions {

class CookieStore final : public SessionStore {
 public:
  // The longest token read or written: browsers keep no longer cookies.
  static constexpr std::size_t max_token_size = 4096;

  CookieStore(std::string_view secret, std::string cookie_name, IdFormat format,
              std::chrono::seconds lifetime);

  std::string start(std::string_view id, Time now) override;
  bool read(std::string_view token, Time now, Session& into) override;
  // Throws StoreError when the sealed session would not fit a cookie.
  std::optional<std::string> write(const Session& session, Time now) override;
  // Nothing is kept here: the manager clears the client's cookie.
  void destroy(std::string_view) override {}
  void collect(Time) override {}

 private:
  std::string seal(std::string_view id, const SessionData& data, Time now) const;
  std::string associated_bytes(std::string_view header) const;

  CookieCipher cipher_;
  std::string cookie_name_;
  IdFormat format_;
  std::chrono::seconds lifetime_;
};

}  // namespace larch::sessions
