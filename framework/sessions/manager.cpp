#include "framework/sessions/manager.h"

#include "framework/http/cookie.h"
#include "framework/logs/logger.h"
#include "framework/sessions/session_cookie.h"

namespace larch::sessions {
namespace {

// The raw value of the first query parameter of that name. A token never
// needs percent-encoding, so an encoded one is simply not a token.
std::string_view query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
  }
  return {};
}

}  // namespace

Time system_now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

Manager::Manager(ManagerConfig config, std::unique_ptr<SessionStore> store, Clock clock)
    : config_(std::move(config)),
      format_(config_.session_id_prefix, static_cast<std::size_t>(config_.session_id_length)),
      store_(std::move(store)),
      clock_(std::move(clock)) {}

std::string_view Manager::client_token(const http::Request& request) const {
  std::string_view token = http::find_cookie(request.header, config_.cookie_name);
  if (token.empty() && config_.enable_sid_in_http_header) {
    token = request.header.get(config_.session_name_in_http_header);
  }
  if (token.empty() && config_.enable_sid_in_url_query) {
    token = query_value(request.raw_query, config_.cookie_name);
  }
  return token;
}

void Manager::start(const http::Request& request, http::ResponseWriter& response, Session& into) {
  const Time now = clock_();
  const std::string_view token = client_token(request);
  if (!token.empty() && store_->read(token, now, into)) return;
  const std::string id = format_.new_id();
  const std::string new_token = store_->start(id, now);
  into.begin(id, nullptr);
  issue(new_token, response, now);
}

void Manager::release(Session& session, http::ResponseWriter& response) noexcept {
  if (!session.active()) return;
  try {
    if (session.destroyed()) {
      store_->destroy(session.id());
      if (config_.enable_set_cookie) {
        response.header().add("Set-Cookie", session_clear_cookie(config_));
      }
    } else if (session.changed()) {
      const Time now = clock_();
      if (std::optional<std::string> token = store_->write(session, now)) {
        issue(*token, response, now);
      }
    }
  } catch (const std::exception& failure) {
    logs::error(failure);
  }
  session.end();
}

void Manager::issue(std::string_view token, http::ResponseWriter& response, Time now) const {
  if (response.header_sent()) {
    logs::error("session: the answer went out before its session cookie could be set");
    return;
  }
  if (config_.enable_set_cookie) {
    response.header().add("Set-Cookie", session_set_cookie(config_, token, now));
  }
  if (config_.enable_sid_in_http_header) {
    response.header().set(config_.session_name_in_http_header, token);
  }
}

}  // namespace larch::sessions
