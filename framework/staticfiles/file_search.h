#pragma once
// The file search: which file or directory a request's decoded URL path
// names under the static mapping (URL prefix -> directory).
//
// The path is cleaned first, so no ".." survives to the join: nothing
// outside a mapped directory is reachable, apart from "/favicon.ico" and
// "/robots.txt" in the working directory, which are tried before the
// mapped directories. Symbolic links inside a mapped directory are
// followed. Entries whose prefix is longer are tried first.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/staticfiles/file_status.h"

namespace larch::staticfiles {

struct Found {
  enum class Kind { nothing, file, directory };
  Kind kind = Kind::nothing;
  // A directory that the search did not turn into its "index.html", while
  // directory listings are off.
  bool forbidden = false;
  FileStatus status;
};

class FileSearch {
 public:
  // Each mapped directory is opened once here, so that a look-up asks the
  // system for one status below it; one that cannot be opened yet is
  // looked up by its path.
  FileSearch(const std::map<std::string, std::string>& mapping, bool directory_index);
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;
  ~FileSearch();

  // Looks up `url_path` (decoded, not cleaned); the object's path goes to
  // `path`. `cleaned` is working space. Both keep their storage.
  Found find(std::string_view url_path, std::string& cleaned, std::string& path) const;

 private:
  struct Entry {
    std::string prefix;
    std::string directory;
    int directory_fd = -1;
  };

  bool find_well_known(std::string_view cleaned_path, std::string& path, FileStatus& status) const;
  bool find_mapped(std::string_view cleaned_path, std::string& path, FileStatus& status) const;

  std::vector<Entry> entries_;
  bool directory_index_;
};

}  // namespace larch::staticfiles
