#include "framework/sessions/memory_store.h"

namespace larch::sessions {

MemoryStore::MemoryStore(IdFormat format, std::chrono::seconds lifetime, std::size_t fresh_capacity)
    : format_(std::move(format)), table_(lifetime, fresh_capacity) {}

std::string MemoryStore::start(std::string_view id, Time now) {
  table_.add_fresh(id, now);
  return std::string(id);
}

bool MemoryStore::read(std::string_view token, Time now, Session& into) {
  if (!format_.accepts(token)) return false;
  std::optional<SharedData> data = table_.touch(token, now);
  if (!data) return false;
  into.begin(token, std::move(*data));
  return true;
}

std::optional<std::string> MemoryStore::write(const Session& session, Time now) {
  table_.put(session.id(), session.shared_data(), now);
  return std::nullopt;
}

void MemoryStore::destroy(std::string_view id) { table_.erase(id); }

void MemoryStore::collect(Time now) { table_.collect(now); }

}  // namespace larch::sessions
