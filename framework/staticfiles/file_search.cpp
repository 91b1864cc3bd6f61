#include "framework/staticfiles/file_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "framework/core/path_clean.h"

namespace larch::staticfiles {
namespace {

// The prefix applies to the path as a whole or up to a "/".
bool applies(std::string_view prefix, std::string_view path) {
  if (prefix == "/") return true;
  if (!path.starts_with(prefix)) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// `directory` joined with `rest` (empty, or a clean path from "/"), cleaned.
void join(std::string_view directory, std::string_view rest, std::string& path) {
  path.assign(directory);
  path.append(rest);
  std::string cleaned;
  std::string_view result = core::clean_path(path, cleaned);
  if (result.size() != path.size()) path.assign(result);
}

}  // namespace

FileSearch::FileSearch(const std::map<std::string, std::string>& mapping, bool directory_index)
    : directory_index_(directory_index) {
  for (const auto& [prefix, directory] : mapping) {
    // An empty directory would join to the file system's root.
    entries_.push_back({prefix, directory.empty() ? std::string(".") : directory});
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.prefix.size() > b.prefix.size();
  });
  for (Entry& entry : entries_) {
    entry.directory_fd = ::open(entry.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
}

FileSearch::~FileSearch() {
  for (const Entry& entry : entries_) {
    if (entry.directory_fd >= 0) ::close(entry.directory_fd);
  }
}

Found FileSearch::find(std::string_view url_path, std::string& cleaned, std::string& path) const {
  const std::string_view cleaned_path = core::clean_path(url_path, cleaned);
  Found found;
  if (!cleaned_path.starts_with('/') || cleaned_path.find('\0') != std::string_view::npos) {
    return found;
  }
  const bool well_known = cleaned_path == "/favicon.ico" || cleaned_path == "/robots.txt";
  const bool exists = well_known ? find_well_known(cleaned_path, path, found.status)
                                 : find_mapped(cleaned_path, path, found.status);
  if (!exists) return found;
  if (!found.status.is_directory()) {
    found.kind = Found::Kind::file;
    return found;
  }
  if (url_path.ends_with('/')) {
    const std::size_t directory_length = path.size();
    path.append("/index.html");
    if (auto index = file_status(path); index && index->kind == FileStatus::Kind::regular) {
      found.kind = Found::Kind::file;
      found.status = *index;
      return found;
    }
    path.resize(directory_length);
  }
  found.kind = Found::Kind::directory;
  found.forbidden = !directory_index_;
  return found;
}

bool FileSearch::find_well_known(std::string_view cleaned_path, std::string& path,
                                 FileStatus& status) const {
  path.assign(cleaned_path.substr(1));
  if (auto here = file_status(path)) {
    status = *here;
    return true;
  }
  for (const Entry& entry : entries_) {
    join(entry.directory, cleaned_path, path);
    if (auto there = file_status(path)) {
      status = *there;
      return true;
    }
  }
  return false;
}

bool FileSearch::find_mapped(std::string_view cleaned_path, std::string& path,
                             FileStatus& status) const {
  for (const Entry& entry : entries_) {
    if (!applies(entry.prefix, cleaned_path)) continue;
    const std::string_view rest =
        entry.prefix == "/" ? cleaned_path : cleaned_path.substr(entry.prefix.size());
    join(entry.directory, rest, path);
    // `rest` is clean: it climbs out of the directory nowhere.
    auto there = entry.directory_fd >= 0
                     ? file_status_at(entry.directory_fd, rest.empty() ? rest : rest.substr(1))
                     : file_status(path);
    if (there) {
      status = *there;
      return true;
    }
  }
  return false;
}

}  // namespace larch::staticfiles
