// Checks what a client can send as its session token: the id parser accepts
// only the exact id form, and the cookie store's decoder gives a session for
// nothing it did not seal itself. Data taken from the input goes through the
// cookie and back unchanged, and a cookie with any byte changed is refused.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/sessions/cookie_store.h"
#include "framework/sessions/session_data_codec.h"

namespace {

using larch::sessions::CookieStore;
using larch::sessions::IdFormat;
using larch::sessions::Session;
using larch::sessions::Time;

const Time now{std::chrono::seconds(1'700'000'000)};

void check_id_parser(const IdFormat& format, std::string_view text) {
  if (!format.accepts(text)) return;
  if (text.size() != format.size() || !text.starts_with(format.prefix())) std::abort();
  for (char c : text.substr(format.prefix().size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
  }
}

// The input's halves as one key and one value, sealed, then opened again.
void check_round_trip(CookieStore& store, const IdFormat& format, std::string_view text) {
  Session session;
  session.begin(format.new_id(), nullptr);
  session.set(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
  std::string token;
  try {
    token = *store.write(session, now);
  } catch (const larch::sessions::StoreError&) {
    return;  // too large for a cookie
  }
  Session opened;
  if (!store.read(token, now, opened) || opened.data() != session.data() ||
      opened.id() != session.id()) {
    std::abort();
  }
  if (text.empty()) return;
  std::string changed = token;
  const std::size_t at = static_cast<unsigned char>(text[0]) % changed.size();
  changed[at] = changed[at] == 'A' ? 'B' : 'A';
  Session forged;
  if (store.read(changed, now, forged)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const IdFormat format("p-", 16);
  static CookieStore store("a fuzzing secret of well over thirty-two characters", "sid", format,
                           std::chrono::seconds(3600));
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_id_parser(format, text);
  Session session;
  if (store.read(text, now, session)) std::abort();
  if (auto decoded = larch::sessions::decode_session_data(text)) {
    std::string again;
    larch::sessions::encode_session_data(*decoded, again);
    if (larch::sessions::decode_session_data(again) != decoded) std::abort();
  }
  check_round_trip(store, format, text);
  return 0;
}
