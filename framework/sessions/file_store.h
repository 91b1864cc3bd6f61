#pragma once
// The "file" store: one file per session in one directory, named by the
// session's id and written whole to a temporary file that then replaces it,
// so a reader never sees half a session. Files are made 0600; the file's
// modification time is the session's last use. Sessions outlive the process.
// A session that was started and never written is not put on disk: like the
// memory store, the store holds a bounded number of those in memory.

#include <chrono>
#include <filesystem>
#include <string>

#include "framework/sessions/memory_store.h"
#include "framework/sessions/session_id.h"
#include "framework/sessions/session_table.h"
#include "framework/sessions/store.h"

namespace larch::sessions {

class FileStore final : public SessionStore {
 public:
  // Creates the directory (0700) when missing and makes and removes a file
  // in it: a directory that cannot be made or written throws StoreError.
  FileStore(const std::filesystem::path& directory, IdFormat format, std::chrono::seconds lifetime,
            std::size_t fresh_capacity = MemoryStore::default_fresh_capacity);

  std::string start(std::string_view id, Time now) override;
  bool read(std::string_view token, Time now, Session& into) override;
  std::optional<std::string> write(const Session& session, Time now) override;
  void destroy(std::string_view id) override;
  void collect(Time now) override;

  // The largest session file that is read; a larger one counts as foreign.
  static constexpr std::size_t max_file_size = 1 << 20;

 private:
  std::string path_of(std::string_view name) const;
  // A file name for writing next to the session files, unique to this write.
  std::string temporary_name(std::string_view id) const;
  bool is_temporary_name(std::string_view name) const;

  std::string directory_;
  IdFormat format_;
  std::chrono::seconds lifetime_;
  SessionTable fresh_;  // started and never written
};

}  // namespace larch::sessions
