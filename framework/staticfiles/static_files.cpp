#include "framework/staticfiles/static_files.h"

#include <algorithm>

#include "framework/core/ascii_case.h"
#include "framework/core/http_time.h"
#include "framework/errors/error_answer.h"
#include "framework/logs/logger.h"
#include "framework/media/compressing_copy.h"
#include "framework/media/encoding_negotiation.h"
#include "framework/media/sniff.h"
#include "framework/staticfiles/content_sender.h"
#include "framework/staticfiles/direct_serving.h"
#include "framework/staticfiles/directory_listing.h"
#include "framework/staticfiles/open_file.h"
#include "framework/staticfiles/plain_answer.h"
#include "framework/staticfiles/preconditions.h"

namespace larch::staticfiles {
namespace {

// A file read that keeps its first bytes, which decide the media type of a
// file whose extension names none, compressed or not.
class SniffingSource final : public media::ByteSource {
 public:
  explicit SniffingSource(int descriptor) : file_(descriptor) {}

  std::size_t read(std::span<char> buffer, std::error_code& error) override {
    const std::size_t length = file_.read(buffer, error);
    const std::size_t wanted = std::min(length, media::sniff_length - first_.size());
    first_.append(buffer.data(), wanted);
    return length;
  }
  std::string_view first() const { return first_; }

 private:
  media::FileSource file_;
  std::string first_;
};

bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  return ending.size() <= text.size() &&
         core::ascii::iequals(text.substr(text.size() - ending.size()), ending);
}

// Working space of the file search and what it found, kept per thread so
// that a hit on the cache allocates nothing; it is used only until the
// answer first suspends.
struct SearchSpace {
  std::string cleaned;
  std::string path;
  Found found;
};
SearchSpace& search_space() {
  thread_local SearchSpace space;
  return space;
}

}  // namespace

StaticFiles::StaticFiles(const settings::Settings& settings, const errors::ErrorPages& pages,
                         const media::MediaTypeRegistry& media_types,
                         const media::CompressionSettings& compression,
                         http::ErrorLog server_error_log)
    : settings_(settings),
      pages_(pages),
      media_types_(media_types),
      compression_(compression),
      server_error_log_(std::move(server_error_log)),
      search_(settings.WebConfig.StaticDir, settings.WebConfig.DirectoryIndex),
      cache_(settings.WebConfig.StaticCacheFileNum, settings.WebConfig.StaticCacheFileSize),
      cache_file_size_(settings.WebConfig.StaticCacheFileSize),
      enable_gzip_(settings.EnableGzip),
      gzip_extensions_(settings.WebConfig.StaticExtensionsToGzip),
      dev_(settings.RunMode == "dev") {}

bool StaticFiles::find(const context::Context& context) {
  const http::Request& request = context.request();
  if (request.method != "GET" && request.method != "HEAD") return false;
  SearchSpace& space = search_space();
  space.found = search_.find(request.path, space.cleaned, space.path);
  return space.found.kind != Found::Kind::nothing;
}

asio::awaitable<void> StaticFiles::answer(context::Context& context) {
  const http::Request& request = context.request();
  SearchSpace& space = search_space();
  const Found& found = space.found;
  if (found.kind == Found::Kind::directory) {
    if (found.forbidden) {
      errors::error_answer(pages_, settings_, "403", context);
    } else if (!request.path.ends_with('/')) {
      redirect_to_slash_form(context);
    } else {
      co_await serve_directly(context, space.path, media_types_, server_error_log_);
    }
  } else if (found.status.size > cache_file_size_) {
    co_await serve_directly(context, space.path, media_types_, server_error_log_);
  } else {
    co_await serve_cached(context, space.path, found.status);
  }
}

std::string_view StaticFiles::negotiated_encoding(const context::Context& context,
                                                  std::string_view path) const {
  if (!enable_gzip_) return {};
  const bool listed =
      std::any_of(gzip_extensions_.begin(), gzip_extensions_.end(),
                  [&](const std::string& ending) { return ends_with_ignoring_case(path, ending); });
  if (!listed) return {};
  const http::Request& request = context.request();
  return media::negotiate_encoding(request.method, request.header.get("Accept-Encoding"),
                                   compression_);
}

asio::awaitable<void> StaticFiles::serve_cached(context::Context& context, const std::string& path,
                                                const FileStatus& status) {
  const std::string_view encoding = negotiated_encoding(context, path);
  CacheLease entry =
      cache_.get(encoding, path, status, [&] { return read_entry(path, status, encoding); });
  if (!entry) {
    plain_answer(context, 404, "404 page not found");
    co_return;
  }
  http::Header& header = context.response().header();
  if (!entry->encoding.empty()) {
    header.set("Content-Encoding", entry->encoding);
  } else {
    header.set("Content-Length", entry->content_length);
  }
  const ContentInfo info{.modified = entry->modified,
                         .media_type = entry->media_type,
                         .last_modified = entry->last_modified};
  const BodyPlan plan = answer_head(context, info, ContentBody::in_memory(entry->stored));
  if (plan.fits_one_write()) {
    write_body_now(context, plan, ContentBody::in_memory(entry->stored));
    co_return;
  }
  // The guard is not held while the answer waits for the client.
  const std::shared_ptr<const CacheEntry> kept = entry.share();
  co_await send_body(context, plan, ContentBody::in_memory(kept->stored));
}

std::shared_ptr<CacheEntry> StaticFiles::read_entry(const std::string& path,
                                                    const FileStatus& status,
                                                    std::string_view encoding) const {
  auto fail = [&](std::string_view operation, const std::error_code& error) {
    if (dev_) {
      logs::warning("Can't compress the file:", path,
                    std::string(operation) + " " + path + ": " + error.message());
    }
    return nullptr;
  };
  std::error_code error;
  const core::FileDescriptor file = open_for_reading(path, error);
  if (!file) return fail("open", error);
  // Only a regular file has an end to read to.
  if (auto opened = file_status(file.get()); !opened || opened->kind != FileStatus::Kind::regular) {
    return fail("read", std::make_error_code(std::errc::invalid_argument));
  }
  auto entry = std::make_shared<CacheEntry>();
  entry->stored.reserve(static_cast<std::size_t>(status.size));
  media::StringSink sink(entry->stored);
  SniffingSource source(file.get());
  const media::CopyResult copied = media::compressing_copy(encoding, sink, source, 9);
  if (copied.error) return fail("read", copied.error);
  entry->modified = status.modified;
  entry->file_size = status.size;
  entry->encoding = copied.coding;
  entry->media_type = media_types_.lookup(path);
  if (entry->media_type.empty()) entry->media_type = media::sniff_content_type(source.first());
  if (has_date(status.modified)) {
    entry->last_modified =
        core::http_time(std::chrono::sys_seconds(std::chrono::seconds(status.modified.seconds)));
  }
  entry->content_length = std::to_string(entry->stored.size());
  return entry;
}

}  // namespace larch::staticfiles
