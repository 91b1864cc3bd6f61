#include "framework/sessions/cookie_store.h"

#include <cstdint>

#include "framework/core/base64.h"
#include "framework/sessions/session_data_codec.h"

namespace larch::sessions {
namespace {

constexpr unsigned char token_version = 1;
constexpr std::size_t header_size = 1 + 8;

void append_seconds(std::string& out, Time at) {
  const auto seconds = static_cast<std::uint64_t>(at.time_since_epoch().count());
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(seconds >> shift));
}

Time take_seconds(std::string_view bytes) {
  std::uint64_t seconds = 0;
  for (int i = 0; i < 8; ++i) seconds = seconds << 8 | static_cast<unsigned char>(bytes[i]);
  return Time(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

}  // namespace

CookieStore::CookieStore(std::string_view secret, std::string cookie_name, IdFormat format,
                         std::chrono::seconds lifetime)
    : cipher_(secret),
      cookie_name_(std::move(cookie_name)),
      format_(std::move(format)),
      lifetime_(lifetime) {}

std::string CookieStore::associated_bytes(std::string_view header) const {
  std::string associated(cookie_name_);
  associated.push_back('\0');
  associated.append(header);
  return associated;
}

std::string CookieStore::seal(std::string_view id, const SessionData& data, Time now) const {
  std::string header(1, static_cast<char>(token_version));
  append_seconds(header, now + lifetime_);
  std::string plaintext;
  append_seconds(plaintext, now);
  plaintext.push_back(static_cast<char>(id.size()));
  plaintext.append(id);
  encode_session_data(data, plaintext);
  std::string bytes = header;
  cipher_.seal(plaintext, associated_bytes(header), bytes);
  std::string token;
  core::append_base64url(token, bytes);
  return token;
}

std::string CookieStore::start(std::string_view id, Time now) { return seal(id, {}, now); }

bool CookieStore::read(std::string_view token, Time now, Session& into) {
  if (token.size() > max_token_size) return false;
  const std::optional<std::string> bytes = core::decode_base64url(token);
  if (!bytes || bytes->size() < header_size + CookieCipher::overhead) return false;
  const std::string_view whole = *bytes;
  const std::string_view header = whole.substr(0, header_size);
  if (static_cast<unsigned char>(header[0]) != token_version) return false;
  if (now >= take_seconds(header.substr(1))) return false;
  const std::optional<std::string> plaintext =
      cipher_.open(whole.substr(header_size), associated_bytes(header));
  if (!plaintext || plaintext->size() < 9) return false;
  std::string_view rest = *plaintext;
  const Time issued = take_seconds(rest);
  const auto id_size = static_cast<unsigned char>(rest[8]);
  rest.remove_prefix(9);
  if (rest.size() < id_size) return false;
  const std::string_view id = rest.substr(0, id_size);
  if (!format_.accepts(id)) return false;
  std::optional<SessionData> data = decode_session_data(rest.substr(id_size));
  if (!data) return false;
  const bool renew = now - issued >= lifetime_ / 2;
  into.begin(id, data->empty() ? nullptr : std::make_shared<const SessionData>(std::move(*data)),
             renew);
  return true;
}

std::optional<std::string> CookieStore::write(const Session& session, Time now) {
  std::string token = seal(session.id(), session.data(), now);
  if (token.size() + cookie_name_.size() + 1 > max_token_size) {
    throw StoreError("session: the session does not fit in its cookie (" +
                     std::to_string(token.size()) + " bytes sealed, at most " +
                     std::to_string(max_token_size - cookie_name_.size() - 1) + ")");
  }
  return token;
}

}  // namespace larch::sessions
