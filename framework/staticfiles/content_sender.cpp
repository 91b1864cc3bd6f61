#include "framework/staticfiles/content_sender.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "framework/core/http_time.h"
#include "framework/media/sniff.h"
#include "framework/staticfiles/plain_answer.h"
#include "framework/staticfiles/preconditions.h"

namespace larch::staticfiles {
namespace {

struct Decimal {
  explicit Decimal(std::int64_t value)
      : size(static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr -
                                      digits)) {}
  std::string_view view() const { return {digits, size}; }
  char digits[24];
  std::size_t size;
};

void append_decimal(std::string& out, std::int64_t value) { out.append(Decimal(value).view()); }

std::string content_range(const ByteRange& range, std::int64_t size) {
  std::string text = "bytes ";
  append_decimal(text, range.start);
  text.push_back('-');
  append_decimal(text, range.last());
  text.push_back('/');
  append_decimal(text, size);
  return text;
}

std::string random_boundary() {
  std::random_device device;
  static constexpr char hex[] = "0123456789abcdef";
  std::string boundary;
  for (int i = 0; i < 8; ++i) {
    std::uint32_t bits = device();
    for (int j = 0; j < 4; ++j, bits >>= 8) {
      boundary.push_back(hex[bits & 0xF]);
      boundary.push_back(hex[(bits >> 4) & 0xF]);
    }
  }
  return boundary;
}

std::string_view sniffed_type(const ContentBody& body) {
  if (body.in_memory())
    return media::sniff_content_type(body.bytes().substr(0, media::sniff_length));
  std::array<char, media::sniff_length> first;
  std::error_code ignored;  // what could not be read is not looked at
  const std::size_t length = body.read_at(0, first, ignored);
  return media::sniff_content_type(std::string_view(first.data(), length));
}

// Writes the body: at once when it fits one piece, else piece by piece with
// a flush after each, so that only one piece is held at a time.
class BodyWriter {
 public:
  BodyWriter(context::Context& context, std::int64_t total)
      : context_(context), streaming_(total > static_cast<std::int64_t>(send_piece_bytes)) {}

  void text(std::string_view bytes) { context_.write_body(bytes); }

  // False when the file could not be read: the answer then ends short.
  asio::awaitable<bool> range(const ContentBody& body, std::int64_t offset, std::int64_t length) {
    if (body.in_memory()) {
      std::string_view bytes =
          body.bytes().substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
      while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), send_piece_bytes);
        context_.write_body(bytes.substr(0, piece));
        bytes.remove_prefix(piece);
        if (streaming_) co_await context_.response().flush();
      }
      co_return true;
    }
    if (buffer_.empty()) {
      buffer_.resize(static_cast<std::size_t>(
          std::min<std::int64_t>(length, static_cast<std::int64_t>(send_piece_bytes))));
    }
    while (length > 0) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::int64_t>(length, std::ssize(buffer_)));
      std::error_code error;
      const std::size_t got = body.read_at(offset, std::span(buffer_.data(), want), error);
      if (got > 0) context_.write_body(std::string_view(buffer_.data(), got));
      if (got < want) co_return false;
      offset += static_cast<std::int64_t>(got);
      length -= static_cast<std::int64_t>(got);
      if (streaming_) co_await context_.response().flush();
    }
    co_return true;
  }

 private:
  context::Context& context_;
  bool streaming_;
  std::vector<char> buffer_;
};

void plan_multipart(BodyPlan& plan, std::vector<ByteRange> ranges, std::int64_t size,
                    std::string_view media_type, std::string_view boundary) {
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::string head = i == 0 ? "--" : "\r\n--";
    head.append(boundary);
    head.append("\r\nContent-Range: ");
    head.append(content_range(ranges[i], size));
    if (!media_type.empty()) {
      head.append("\r\nContent-Type: ");
      head.append(media_type);
    }
    head.append("\r\n\r\n");
    plan.length += static_cast<std::int64_t>(head.size()) + ranges[i].length;
    plan.part_heads.push_back(std::move(head));
  }
  plan.closing = "\r\n--";
  plan.closing.append(boundary);
  plan.closing.append("--\r\n");
  plan.length += static_cast<std::int64_t>(plan.closing.size());
  plan.parts = std::move(ranges);
}

std::int64_t total_length(const std::vector<ByteRange>& ranges) {
  std::int64_t total = 0;
  for (const ByteRange& range : ranges) total += range.length;
  return total;
}

void set_last_modified(http::Header& header, const ContentInfo& info) {
  if (!has_date(info.modified)) return;
  if (!info.last_modified.empty()) {
    header.set("Last-Modified", info.last_modified);
    return;
  }
  std::array<char, core::http_time_size> text;
  core::format_http_time(std::chrono::sys_seconds(std::chrono::seconds(info.modified.seconds)),
                         text);
  header.set("Last-Modified", std::string_view(text.data(), text.size()));
}

}  // namespace

ContentBody ContentBody::in_memory(std::string_view bytes) {
  ContentBody body;
  body.bytes_ = bytes;
  body.size_ = static_cast<std::int64_t>(bytes.size());
  return body;
}

ContentBody ContentBody::from_file(int descriptor, std::int64_t size) {
  ContentBody body;
  body.descriptor_ = descriptor;
  body.size_ = size;
  return body;
}

std::size_t ContentBody::read_at(std::int64_t offset, std::span<char> buffer,
                                 std::error_code& error) const {
  if (in_memory()) {
    const std::string_view bytes =
        bytes_.substr(std::min(static_cast<std::size_t>(offset), bytes_.size()), buffer.size());
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return bytes.size();
  }
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t got = ::pread(descriptor_, buffer.data() + total, buffer.size() - total,
                                static_cast<off_t>(offset) + static_cast<off_t>(total));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error.assign(errno, std::generic_category());
      break;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

BodyPlan answer_head(context::Context& context, const ContentInfo& info, const ContentBody& body) {
  http::Header& header = context.response().header();
  const http::Request& request = context.request();
  set_last_modified(header, info);

  switch (evaluate_preconditions(request.header, info.modified)) {
    case Precondition::failed:
      header.remove("Content-Length");
      header.remove("Content-Encoding");
      context.write_status(412);
      return {};
    case Precondition::not_modified:
      header.remove("Content-Type");
      header.remove("Content-Length");
      header.remove("Content-Encoding");
      context.write_status(304);
      return {};
    case Precondition::proceed:
      break;
  }

  if (!header.has("Content-Type")) {
    std::string_view type = info.media_type;
    if (type.empty()) type = sniffed_type(body);
    header.set("Content-Type", type);
  }

  const std::int64_t size = body.size();
  RangeRequest ranges;
  if (const std::string_view range = request.header.get("Range");
      !range.empty() && if_range_matches(request.header, info.modified)) {
    ranges = parse_byte_ranges(range, size);
  }
  switch (ranges.outcome) {
    case RangeRequest::Outcome::malformed:
      plain_answer(context, 416, "invalid range");
      return {};
    case RangeRequest::Outcome::unsatisfiable:
      // Some clients ask every request for a range; empty content is sent whole.
      if (size == 0) break;
      header.set("Content-Range", "bytes */" + std::string(Decimal(size).view()));
      plain_answer(context, 416, "invalid range: failed to overlap");
      return {};
    case RangeRequest::Outcome::satisfiable:
      if (total_length(ranges.ranges) > size) ranges.ranges.clear();
      break;
    case RangeRequest::Outcome::ignored:
      break;
  }

  header.set("Accept-Ranges", "bytes");
  BodyPlan plan;
  int status = 200;
  if (ranges.ranges.size() == 1) {
    plan.range = ranges.ranges.front();
    plan.length = plan.range.length;
    header.set("Content-Range", content_range(plan.range, size));
    header.set("Content-Length", Decimal(plan.length).view());
    status = 206;
  } else if (ranges.ranges.size() > 1) {
    const std::string boundary = random_boundary();
    plan_multipart(plan, std::move(ranges.ranges), size, header.get("Content-Type"), boundary);
    header.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
    header.set("Content-Length", Decimal(plan.length).view());
    status = 206;
  } else {
    plan.range = {0, size};
    plan.length = size;
    if (!header.has("Content-Encoding")) header.set("Content-Length", Decimal(size).view());
  }
  context.write_status(status);
  if (request.method == "HEAD") return {};
  return plan;
}

void write_body_now(context::Context& context, const BodyPlan& plan, const ContentBody& body) {
  const std::string_view bytes = body.bytes();
  auto write_range = [&](const ByteRange& range) {
    context.write_body(bytes.substr(static_cast<std::size_t>(range.start),
                                    static_cast<std::size_t>(range.length)));
  };
  if (plan.parts.empty()) {
    if (plan.length > 0) write_range(plan.range);
    return;
  }
  for (std::size_t i = 0; i < plan.parts.size(); ++i) {
    context.write_body(plan.part_heads[i]);
    write_range(plan.parts[i]);
  }
  context.write_body(plan.closing);
}

asio::awaitable<void> send_body(context::Context& context, const BodyPlan& plan,
                                const ContentBody& body) {
  if (plan.length == 0) co_return;
  BodyWriter writer(context, plan.length);
  if (plan.parts.empty()) {
    co_await writer.range(body, plan.range.start, plan.range.length);
    co_return;
  }
  for (std::size_t i = 0; i < plan.parts.size(); ++i) {
    writer.text(plan.part_heads[i]);
    if (!co_await writer.range(body, plan.parts[i].start, plan.parts[i].length)) co_return;
  }
  writer.text(plan.closing);
}

asio::awaitable<void> send_content(context::Context& context, const ContentInfo& info,
                                   const ContentBody& body) {
  const BodyPlan plan = answer_head(context, info, body);
  if (body.in_memory() && plan.fits_one_write()) {
    write_body_now(context, plan, body);
    co_return;
  }
  co_await send_body(context, plan, body);
}

}  // namespace larch::staticfiles
