#pragma once
// What every session store offers the manager. A token is what the client
// carries (in its cookie, header or query): the session id itself for the
// stores that keep sessions, the whole encrypted session for the cookie
// store. Each store checks a token's form before it makes anything of it.
// Failures of the store's own medium (a disk error) throw StoreError.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framework/sessions/session.h"

namespace larch::sessions {

using Time = std::chrono::sys_seconds;

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SessionStore {
 public:
  virtual ~SessionStore() = default;

  // Registers a new, empty session under a fresh id; returns its token.
  virtual std::string start(std::string_view id, Time now) = 0;
  // Binds `into` to the session the token names and counts this as its last
  // use; false when the store holds no live session under it (malformed,
  // unknown, expired or tampered with).
  virtual bool read(std::string_view token, Time now, Session& into) = 0;
  // Saves the session's data; returns the token to give the client when it
  // changes with the data.
  virtual std::optional<std::string> write(const Session& session, Time now) = 0;
  virtual void destroy(std::string_view id) = 0;
  // Removes the sessions whose lifetime has passed since their last use.
  virtual void collect(Time now) = 0;
};

}  // namespace larch::sessions
