#pragma once
// Reading a "multipart/form-data" upload into form values and files while the
// body streams in. Memory held by one upload stays within `max_memory`
// (negative counts as 0): names, plain values and file contents kept in
// memory are charged against it. A file part is kept in memory only while it
// is at most kMaxFileBytesInMemory and fits what is left; a larger one goes
// whole into a temporary file, removed when the MultipartForm is cleared or
// destroyed. A plain value that does not fit fails the upload.

#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/context/form_values.h"
#include "framework/context/multipart_parser.h"
#include "framework/context/temp_file.h"
#include "framework/http/body_reader.h"

namespace larch::context {

inline constexpr std::size_t kMaxFileBytesInMemory = 1 << 20;

struct FormFile {
  std::string filename;
  std::string content_type;
  std::int64_t size = 0;
  std::string data;                    // the content, when held in memory
  std::optional<TempFile> temp_file;   // the content, when it went to disk
};

// The files of an upload, each under its field name, in the order they came.
class MultipartForm {
 public:
  void add(std::string name, FormFile file);
  // Drops every file, removing its temporary file.
  void clear() { files_.clear(); }

  // The first file under the name, or null.
  const FormFile* file(std::string_view name) const;
  const std::vector<std::pair<std::string, FormFile>>& files() const { return files_; }
  bool empty() const { return files_.empty(); }

 private:
  std::vector<std::pair<std::string, FormFile>> files_;
};

// Reads `body` to its end as multipart data with `boundary`: plain values go
// to `values` (after what it holds), files to `files` (only when the whole
// body was read without failure). Returns the failure
// text: a BodyError's text (such as "http: request body too large"), a
// malformed body ("multipart: ..."), a limit ("multipart: message too large",
// "multipart: too many parts") or a temporary file that could not be written.
asio::awaitable<std::optional<std::string>> read_multipart_form(
    http::BodyReader& body, std::string_view boundary, std::int64_t max_memory,
    FormValues& values, MultipartForm& files, MultipartLimits limits = {});

}  // namespace larch::context
