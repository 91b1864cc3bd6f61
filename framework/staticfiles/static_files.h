#pragma once
// The static step of the request road: answers a GET or HEAD request from
// the file system when its path names a static file, and passes every other
// request on.
//
// A directory gets the 403 error page unless the search turned it into its
// "index.html" (or, with `DirectoryIndex`, a redirect to its slash form or
// its listing). Files of at most `StaticCacheFileSize` bytes are served from
// the static file cache, compressed when `EnableGzip` is on, their path ends
// in one of `StaticExtensionsToGzip` and the request negotiates a coding;
// larger files are read from disk for every request.
//
// One object per process, made at start-up from the settings in force; any
// number of requests use it at once.

#include <asio/awaitable.hpp>
#include <string>
#include <vector>

#include "framework/context/context.h"
#include "framework/errors/error_pages.h"
#include "framework/http/handler.h"
#include "framework/media/compression_settings.h"
#include "framework/media/media_type_registry.h"
#include "framework/settings/settings.h"
#include "framework/staticfiles/file_cache.h"
#include "framework/staticfiles/file_search.h"

namespace larch::staticfiles {

class StaticFiles {
 public:
  // `settings`, `pages`, `media_types` and `compression` must outlive the
  // object; `server_error_log` is the HTTP server's own error log, which the
  // directory listing reports to.
  StaticFiles(const settings::Settings& settings, const errors::ErrorPages& pages,
              const media::MediaTypeRegistry& media_types,
              const media::CompressionSettings& compression, http::ErrorLog server_error_log);
  StaticFiles(const StaticFiles&) = delete;
  StaticFiles& operator=(const StaticFiles&) = delete;

  // The step in two parts, so that a request that no file answers costs no
  // coroutine: find() looks the request's file up and tells whether the
  // step answers; answer() then writes the complete answer, and must be
  // started on the same thread before anything else runs there.
  bool find(const context::Context& context);
  asio::awaitable<void> answer(context::Context& context);

  const FileCache& cache() const { return cache_; }

 private:
  asio::awaitable<void> serve_cached(context::Context& context, const std::string& path,
                                     const FileStatus& status);
  std::string_view negotiated_encoding(const context::Context& context,
                                       std::string_view path) const;
  std::shared_ptr<CacheEntry> read_entry(const std::string& path, const FileStatus& status,
                                         std::string_view encoding) const;

  const settings::Settings& settings_;
  const errors::ErrorPages& pages_;
  const media::MediaTypeRegistry& media_types_;
  const media::CompressionSettings& compression_;
  http::ErrorLog server_error_log_;
  FileSearch search_;
  FileCache cache_;
  std::int64_t cache_file_size_;
  bool enable_gzip_;
  std::vector<std::string> gzip_extensions_;
  bool dev_;
};

}  // namespace larch::staticfiles
