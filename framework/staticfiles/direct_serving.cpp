#include "framework/staticfiles/direct_serving.h"

#include <array>

#include "framework/core/http_time.h"
#include "framework/staticfiles/content_sender.h"
#include "framework/staticfiles/directory_listing.h"
#include "framework/staticfiles/file_status.h"
#include "framework/staticfiles/open_file.h"
#include "framework/staticfiles/plain_answer.h"
#include "framework/staticfiles/preconditions.h"

namespace larch::staticfiles {
namespace {

// Segments are separated by "/" or by a backslash.
bool has_dot_dot_segment(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::size_t stop = end == std::string_view::npos ? path.size() : end;
    if (path.substr(start, stop - start) == "..") return true;
    start = stop + 1;
  }
  return false;
}

void answer_open_failure(context::Context& context, const std::error_code& error) {
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
    plain_answer(context, 404, "404 page not found");
  } else if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    plain_answer(context, 403, "403 Forbidden");
  } else {
    plain_answer(context, 500, "500 Internal Server Error");
  }
}

void list_directory(context::Context& context, const core::FileDescriptor& directory,
                    FileTime modified, const http::ErrorLog& server_error_log) {
  if (not_modified_since(context.request().header, modified)) {
    context.write_status(304);
    return;
  }
  std::error_code error;
  std::vector<DirectoryItem> items = read_directory(directory.get(), error);
  if (error) {
    if (server_error_log) server_error_log("http: error reading directory: " + error.message());
    plain_answer(context, 500, "Error reading directory");
    return;
  }
  http::Header& header = context.response().header();
  if (has_date(modified)) {
    header.set("Last-Modified",
               core::http_time(std::chrono::sys_seconds(std::chrono::seconds(modified.seconds))));
  }
  header.set("Content-Type", "text/html; charset=utf-8");
  context.write_status(200);
  context.write_body(directory_listing_page(std::move(items)));
}

}  // namespace

asio::awaitable<void> serve_directly(context::Context& context, std::string path,
                                     const media::MediaTypeRegistry& media_types,
                                     const http::ErrorLog& server_error_log) {
  const http::Request& request = context.request();
  if (has_dot_dot_segment(request.path)) {
    plain_answer(context, 400, "invalid URL path");
    co_return;
  }
  if (request.path.ends_with("/index.html")) {
    std::string location = "./";
    if (!request.raw_query.empty()) {
      location.push_back('?');
      location.append(request.raw_query);
    }
    context.response().header().set("Location", location);
    context.write_status(301);
    co_return;
  }
  std::error_code error;
  const core::FileDescriptor file = open_for_reading(path, error);
  if (!file) {
    answer_open_failure(context, error);
    co_return;
  }
  const auto status = file_status(file.get());
  if (!status || status->kind == FileStatus::Kind::other) {
    plain_answer(context, 500, "500 Internal Server Error");
    co_return;
  }
  if (status->is_directory()) {
    list_directory(context, file, status->modified, server_error_log);
    co_return;
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  const ContentBody body = ContentBody::from_file(file.get(), status->size);
  co_await send_content(context,
                        ContentInfo{.modified = status->modified,
                                    .media_type = media_types.lookup(name),
                                    .last_modified = {}},
                        body);
}

}  // namespace larch::staticfiles
