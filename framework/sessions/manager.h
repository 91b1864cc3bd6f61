#pragma once
// The session manager: at the start of a request it binds the request's
// session, at its end it saves what changed. The client's token is looked
// for in the cookie `cookie_name`, else (when switched on) in the request
// header `session_name_in_http_header`, else in the URL query parameter
// `cookie_name`. A token the store does not hold is never adopted: the
// request gets a new session under a fresh id, so a client cannot choose its
// session's id.

#include <functional>
#include <memory>
#include <string_view>

#include "framework/http/request.h"
#include "framework/http/response_writer.h"
#include "framework/sessions/manager_config.h"
#include "framework/sessions/session.h"
#include "framework/sessions/session_id.h"
#include "framework/sessions/store.h"

namespace larch::sessions {

using Clock = std::function<Time()>;

// The wall clock in whole seconds.
Time system_now();

class Manager {
 public:
  Manager(ManagerConfig config, std::unique_ptr<SessionStore> store, Clock clock = system_now);

  // Binds `into` to the request's session. A new session's token goes to the
  // answer: into "Set-Cookie" with `enable_set_cookie`, into the header
  // `session_name_in_http_header` when that is on. Throws when the store
  // fails.
  void start(const http::Request& request, http::ResponseWriter& response, Session& into);
  // Saves a changed session (giving the client a new token when the store
  // makes one), forgets a destroyed one and lets `session` go. Never throws:
  // a failure is logged at the error level.
  void release(Session& session, http::ResponseWriter& response) noexcept;

  SessionStore& store() { return *store_; }
  const ManagerConfig& config() const { return config_; }
  const Clock& clock() const { return clock_; }

 private:
  std::string_view client_token(const http::Request& request) const;
  void issue(std::string_view token, http::ResponseWriter& response, Time now) const;

  ManagerConfig config_;
  IdFormat format_;
  std::unique_ptr<SessionStore> store_;
  Clock clock_;
};

}  // namespace larch::sessions
