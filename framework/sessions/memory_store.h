#pragma once
// The "memory" store: sessions in a sharded table of this process, gone when
// it ends. A session that was started and never written holds no data and
// counts against a bounded share of the table (see SessionTable), so that
// clients that send no cookie cannot grow the process without end.

#include <chrono>
#include <cstddef>

#include "framework/sessions/session_id.h"
#include "framework/sessions/session_table.h"
#include "framework/sessions/store.h"

namespace larch::sessions {

class MemoryStore final : public SessionStore {
 public:
  // Sessions started and never written that the store keeps at most.
  static constexpr std::size_t default_fresh_capacity = 65536;

  MemoryStore(IdFormat format, std::chrono::seconds lifetime,
              std::size_t fresh_capacity = default_fresh_capacity);

  std::string start(std::string_view id, Time now) override;
  bool read(std::string_view token, Time now, Session& into) override;
  std::optional<std::string> write(const Session& session, Time now) override;
  void destroy(std::string_view id) override;
  void collect(Time now) override;

  SessionTable::Counts counts() const { return table_.counts(); }

 private:
  IdFormat format_;
  SessionTable table_;
};

}  // namespace larch::sessions
