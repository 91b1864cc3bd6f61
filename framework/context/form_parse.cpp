#include "framework/context/form_parse.h"

#include <algorithm>
#include <optional>

#include "framework/context/media_type.h"
#include "framework/context/query.h"

namespace larch::context {
namespace {

using Outcome = BodyStepResult::Outcome;

constexpr std::size_t kReadChunk = 16 * 1024;
// Buffers bigger than this are given back when the form is cleared, so that
// a pooled context does not keep one large body's memory for ever.
constexpr std::size_t kKeptBufferBytes = 64 * 1024;

void clear_buffer(std::string& buffer) {
  if (buffer.capacity() > kKeptBufferBytes) {
    std::string().swap(buffer);
  } else {
    buffer.clear();
  }
}

bool has_form_body(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

// Reads the whole body into `out`; the read failure's text, if any.
asio::awaitable<std::optional<std::string>> read_all(http::BodyReader& body, std::string& out) {
  std::size_t used = 0;
  try {
    for (;;) {
      out.resize(used + kReadChunk);
      const std::size_t got =
          co_await body.read(std::span<char>(out.data() + used, kReadChunk));
      used += got;
      if (got == 0) break;
    }
  } catch (const http::BodyError& e) {
    out.resize(used);
    co_return std::string(e.what());
  }
  out.resize(used);
  co_return std::nullopt;
}

// Body values first, then the query's; the body's failure wins.
asio::awaitable<std::optional<std::string>> parse_plain_form(http::Request& request,
                                                             std::string_view content_type,
                                                             FormValues& values,
                                                             std::string& body_text) {
  std::optional<std::string> body_error;
  if (has_form_body(request.method)) {
    MediaTypeResult media =
        parse_media_type(content_type.empty() ? "application/octet-stream" : content_type);
    if (!media.media) {
      body_error = std::move(media.error);
    } else if (media.media->type == "application/x-www-form-urlencoded") {
      body_error = co_await read_all(*request.body, body_text);
      if (!body_error) body_error = parse_query(body_text, values);
    }
  }
  std::optional<std::string> query_error = parse_query(request.raw_query, values);
  if (body_error) co_return body_error;
  co_return query_error;
}

// Query values first, then the parts'.
asio::awaitable<std::optional<std::string>> parse_upload(http::Request& request,
                                                         std::string_view content_type,
                                                         std::int64_t max_memory,
                                                         FormValues& values,
                                                         MultipartForm& files) {
  MediaTypeResult media = parse_media_type(content_type);
  if (!media.media && has_form_body(request.method)) co_return std::move(media.error);
  if (auto error = parse_query(request.raw_query, values)) co_return error;
  if (!media.media || media.media->type != "multipart/form-data") {
    co_return "request Content-Type isn't multipart/form-data";
  }
  const std::optional<std::string_view> boundary = media.media->param("boundary");
  if (!boundary || boundary->empty()) {
    co_return "no multipart boundary param in Content-Type";
  }
  co_return co_await read_multipart_form(*request.body, *boundary, max_memory, values, files);
}

}  // namespace

int BodyStepResult::error_status() const {
  switch (outcome) {
    case Outcome::ok:
      return 0;
    case Outcome::payload_too_large:
      return 413;
    case Outcome::parse_failed:
      return cause.find(kBodyTooLarge) != std::string::npos ? 413 : 500;
  }
  return 500;
}

void Form::clear() {
  values_.clear();
  files_.clear();
  clear_buffer(body_copy_);
  clear_buffer(body_text_);
}

asio::awaitable<BodyStepResult> run_body_step(http::Request& request, const BodyLimits& limits,
                                              Form& form) {
  form.clear();
  const std::string_view content_type = request.header.get("Content-Type");
  const bool upload = content_type.find("multipart/form-data") != std::string_view::npos;
  if (upload) {
    form.limited_body_.reset(*request.body, limits.max_upload_size);
    request.body = &form.limited_body_;
  } else if (limits.copy_request_body) {
    if (request.content_length > std::max<std::int64_t>(limits.max_memory, 0)) {
      co_return BodyStepResult{Outcome::payload_too_large, "payload too large"};
    }
    const bool gzip = request.header.get("Content-Encoding") == "gzip";
    if (co_await copy_request_body(*request.body, gzip, limits.max_memory, form.body_copy_)) {
      form.copy_body_.reset(form.body_copy_);
      form.limited_copy_.reset(form.copy_body_, limits.max_memory);
      request.body = &form.limited_copy_;
    } else {
      // The rest of a body that was not replaced stays within the limit too.
      form.limited_body_.reset(*request.body, limits.max_memory);
      request.body = &form.limited_body_;
    }
  } else {
    form.limited_body_.reset(*request.body, limits.max_memory);
    request.body = &form.limited_body_;
  }

  // Plain statements around co_await: g++ 12 mishandles it inside "?:".
  std::optional<std::string> cause;
  if (upload) {
    cause = co_await parse_upload(request, content_type, limits.max_memory, form.values_,
                                  form.files_);
  } else {
    cause = co_await parse_plain_form(request, content_type, form.values_, form.body_text_);
  }
  if (cause) {
    form.files_.clear();
    co_return BodyStepResult{Outcome::parse_failed, std::move(*cause)};
  }
  co_return BodyStepResult{};
}

}  // namespace larch::context
