#include "framework/http/request_parser.h"

#include <algorithm>
#include <array>
#include <optional>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"
#include "framework/http/limits.h"
#include "framework/http/request_target.h"

namespace larch::http {
namespace {

constexpr std::array<bool, 256> make_token_table() {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> token_table = make_token_table();

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!token_table[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The first control byte other than a tab at or after `from`, or size.
// Sixteen bytes at a time where SSE2 is there (every x86-64).
std::size_t find_control(const char* data, std::size_t from, std::size_t size) {
  std::size_t i = from;
#ifdef __SSE2__
  const __m128i below_space = _mm_set1_epi8(0x1F);
  const __m128i del = _mm_set1_epi8(0x7F);
  const __m128i tab = _mm_set1_epi8('\t');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i control = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, below_space), bytes),
                                         _mm_cmpeq_epi8(bytes, del));
    const __m128i found = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, tab), control);
    if (const int mask = _mm_movemask_epi8(found); mask != 0)
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (is_control(c) && c != '\t') return i;
  }
  return size;
}

// Reads the tokens "close" and "keep-alive" from a comma-separated list.
void read_connection_tokens(std::string_view value, bool& close, bool& keep_alive) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view token = core::trim_blanks(value.substr(0, comma));
    if (core::ascii::iequals(token, "close")) close = true;
    if (core::ascii::iequals(token, "keep-alive")) keep_alive = true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

}  // namespace

void RequestParser::reset() {
  state_ = State::request_line;
  line_begin_ = scanned_ = head_size_ = 0;
  error_ = {};
  method_ = target_ = proto_ = path_ = query_ = target_host_ = host_ = transfer_encoding_ = {};
  host_from_target_ = false;
  major_ = minor_ = 1;
  fields_.clear();
  host_count_ = transfer_encoding_count_ = 0;
  content_length_ = -1;
  connection_close_ = connection_keep_alive_ = expect_continue_ = false;
  pragma_seen_ = pragma_no_cache_ = cache_control_ = chunked_ = keep_alive_ = connect_ =
      options_star_ = false;
}

RequestParser::Status RequestParser::fail(int status, std::string_view reason) {
  state_ = State::failed;
  error_ = {status, reason};
  return Status::failed;
}

RequestParser::Slice RequestParser::slice(std::span<const char> data, std::string_view part) const {
  return {static_cast<std::uint32_t>(part.data() - data.data()),
          static_cast<std::uint32_t>(part.size())};
}

RequestParser::Status RequestParser::parse(std::span<const char> data) {
  if (state_ == State::done) return Status::done;
  if (state_ == State::failed) return Status::failed;
  const std::size_t size = std::min(data.size(), limits::max_head_bytes);
  while (true) {
    const std::size_t at = find_control(data.data(), line_begin_ + scanned_, size);
    if (at == size) {
      scanned_ = size - line_begin_;
      break;
    }
    std::size_t next;
    if (data[at] == '\n') {
      next = at + 1;
    } else if (data[at] == '\r') {
      if (at + 1 == size) {
        scanned_ = at - line_begin_;
        break;
      }
      if (data[at + 1] != '\n') return fail(400, "bare CR in header");
      next = at + 2;
    } else {
      return fail(400, "invalid byte in header");
    }
    const std::size_t begin = line_begin_;
    line_begin_ = next;
    scanned_ = 0;
    const Status status = state_ == State::request_line ? parse_request_line(data, begin, at)
                                                        : parse_field_line(data, begin, at);
    if (status != Status::need_more) {
      if (status == Status::done) head_size_ = next;
      return status;
    }
  }
  if (size == limits::max_head_bytes) return fail(431, "");
  return Status::need_more;
}

RequestParser::Status RequestParser::parse_request_line(std::span<const char> data,
                                                        std::size_t begin, std::size_t end) {
  // Empty lines before the request line are passed over.
  if (begin == end) return Status::need_more;
  const std::string_view line(data.data() + begin, end - begin);
  const std::size_t first_space = line.find(' ');
  if (first_space == std::string_view::npos) return fail(400, "malformed request line");
  const std::size_t second_space = line.find(' ', first_space + 1);
  if (second_space == std::string_view::npos) return fail(400, "malformed request line");
  const std::string_view method = line.substr(0, first_space);
  const std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
  const std::string_view proto = line.substr(second_space + 1);
  if (!is_token(method)) return fail(400, "invalid method");
  if (target.empty()) return fail(400, "malformed request line");
  for (char c : target) {
    if (c == ' ' || c == '\t') return fail(400, "malformed request line");
  }
  if (proto.size() != 8 || !proto.starts_with("HTTP/") || proto[6] != '.' || proto[5] < '0' ||
      proto[5] > '9' || proto[7] < '0' || proto[7] > '9') {
    return fail(400, "malformed HTTP version");
  }
  major_ = proto[5] - '0';
  minor_ = proto[7] - '0';
  if (major_ != 1) return fail(505, "unsupported protocol version");

  const auto parts = split_target(method, target);
  if (!parts) return fail(400, "malformed request target");
  method_ = slice(data, method);
  target_ = slice(data, target);
  proto_ = slice(data, proto);
  path_ = slice(data, parts->path.data() ? parts->path : target.substr(0, 0));
  query_ = slice(data, parts->query.data() ? parts->query : target.substr(0, 0));
  target_host_ = slice(data, parts->host.data() ? parts->host : target.substr(0, 0));
  host_from_target_ = parts->host_from_target;
  connect_ = method == "CONNECT";
  options_star_ = method == "OPTIONS" && target == "*";
  state_ = State::fields;
  return Status::need_more;
}

RequestParser::Status RequestParser::parse_field_line(std::span<const char> data, std::size_t begin,
                                                      std::size_t end) {
  if (begin == end) return finish_head(data);
  const std::string_view line(data.data() + begin, end - begin);
  if (line.front() == ' ' || line.front() == '\t') return fail(400, "obsolete line folding");
  // The line ends in CR or LF, neither a token byte, so the scan stops by itself.
  std::size_t colon = 0;
  while (token_table[static_cast<unsigned char>(line.data()[colon])]) ++colon;
  if (colon >= line.size() || line[colon] != ':') return fail(400, "malformed header line");
  if (colon == 0) return fail(400, "invalid header name");
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = core::trim_blanks(line.substr(colon + 1));

  switch (name.size()) {
    case 4:
      if (core::ascii::iequals(name, "Host")) {
        if (host_count_++ == 0) host_ = slice(data, value);
        return Status::need_more;
      }
      break;
    case 6:
      if (core::ascii::iequals(name, "Expect")) {
        if (core::ascii::iequals(value, "100-continue")) expect_continue_ = true;
      } else if (core::ascii::iequals(name, "Pragma") && !pragma_seen_) {
        pragma_seen_ = true;
        pragma_no_cache_ = value == "no-cache";
      }
      break;
    case 10:
      if (core::ascii::iequals(name, "Connection")) {
        read_connection_tokens(value, connection_close_, connection_keep_alive_);
      }
      break;
    case 13:
      if (core::ascii::iequals(name, "Cache-Control")) cache_control_ = true;
      break;
    case 14:
      if (core::ascii::iequals(name, "Content-Length")) {
        const std::optional<std::int64_t> length = core::parse_decimal(value);
        if (!length) return fail(400, "bad Content-Length");
        if (content_length_ >= 0 && content_length_ != *length) {
          return fail(400, "conflicting Content-Length");
        }
        content_length_ = *length;
      }
      break;
    case 17:
      if (core::ascii::iequals(name, "Transfer-Encoding")) {
        if (transfer_encoding_count_++ == 0) transfer_encoding_ = slice(data, value);
        return Status::need_more;
      }
      break;
    default:
      break;
  }
  fields_.push_back({slice(data, name), slice(data, value)});
  return Status::need_more;
}

RequestParser::Status RequestParser::finish_head(std::span<const char> data) {
  const bool http11 = minor_ >= 1;
  if (host_count_ > 1) return fail(400, "too many Host headers");
  if (http11 && host_count_ == 0 && !connect_) return fail(400, "missing required Host header");
  if (!valid_host(host_.in(data))) return fail(400, "malformed Host header");
  if (transfer_encoding_count_ > 0) {
    if (!http11) return fail(400, "Transfer-Encoding in an HTTP/1.0 request");
    if (content_length_ >= 0) return fail(400, "both Content-Length and Transfer-Encoding");
    if (transfer_encoding_count_ > 1 ||
        !core::ascii::iequals(transfer_encoding_.in(data), "chunked")) {
      return fail(501, "unsupported transfer encoding");
    }
    chunked_ = true;
  }
  keep_alive_ = !connection_close_ && (http11 || connection_keep_alive_);
  expect_continue_ = expect_continue_ && http11;
  state_ = State::done;
  return Status::done;
}

void RequestParser::fill(std::span<const char> data, Request& request) const {
  request.method = method_.in(data);
  request.target = target_.in(data);
  request.proto = proto_.in(data);
  request.proto_major = major_;
  request.proto_minor = minor_;
  percent_decode(path_.in(data), request.path);
  request.raw_query = query_.in(data);
  request.host = host_from_target_ ? target_host_.in(data) : host_.in(data);
  request.header.clear();
  for (const FieldSlices& field : fields_)
    request.header.add(field.name.in(data), field.value.in(data));
  if (pragma_no_cache_ && !cache_control_) request.header.add("Cache-Control", "no-cache");
  request.transfer_encoding = chunked_ ? std::string_view("chunked") : std::string_view();
  request.content_length = content_length_;
}

}  // namespace larch::http
