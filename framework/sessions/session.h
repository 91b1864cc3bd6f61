#pragma once
// A request's session: its id and its data, text values under text keys.
// The data is shared with the store until the request changes it, so that
// reading a session copies nothing. One request uses a Session at a time;
// the request context keeps one and reuses its storage.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace larch::sessions {

using SessionData = std::map<std::string, std::string, std::less<>>;
// Null stands for no data at all.
using SharedData = std::shared_ptr<const SessionData>;

class Session {
 public:
  // True from the start of the request's session until its release.
  bool active() const { return active_; }
  std::string_view id() const { return id_; }

  std::optional<std::string_view> get(std::string_view key) const;
  void set(std::string_view key, std::string_view value);
  void erase(std::string_view key);
  void clear();
  // Ends the session: the store forgets it when the request is released.
  void destroy();

  const SessionData& data() const;
  const SharedData& shared_data() const { return data_; }
  // True once the data changed, or when the store asked for the session to
  // be saved again.
  bool changed() const { return changed_; }
  bool destroyed() const { return destroyed_; }

  // For the manager and the stores: binds this request's session, or lets it go.
  void begin(std::string_view id, SharedData data, bool changed = false);
  void end();

 private:
  SessionData& writable();

  bool active_ = false;
  bool changed_ = false;
  bool destroyed_ = false;
  std::string id_;
  SharedData data_;
  std::shared_ptr<SessionData> own_;  // data_ itself, when this session made it
};

}  // namespace larch::sessions
