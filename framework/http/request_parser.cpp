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

}  // namespace

void RequestParser::reset() {
  // Copied from a constant: cheaper than building a new value each time.
  static constexpr Head fresh;
  head_ = fresh;
  fields_.clear();
}

RequestParser::Status RequestParser::fail(ParseError error) {
  head_.state = State::failed;
  head_.error = error;
  return Status::failed;
}

RequestParser::Slice RequestParser::slice(std::span<const char> data, std::string_view part) const {
  return {static_cast<std::uint32_t>(part.data() - data.data()),
          static_cast<std::uint32_t>(part.size())};
}

RequestParser::Status RequestParser::parse(std::span<const char> data) {
  if (head_.state == State::done) return Status::done;
  if (head_.state == State::failed) return Status::failed;
  const std::size_t size = std::min(data.size(), limits::max_head_bytes);
  while (true) {
    const std::size_t at = find_control(data.data(), head_.line_begin + head_.scanned, size);
    if (at == size) {
      head_.scanned = size - head_.line_begin;
      break;
    }
    std::size_t next;
    if (data[at] == '\n') {
      next = at + 1;
    } else if (data[at] == '\r') {
      if (at + 1 == size) {
        head_.scanned = at - head_.line_begin;
        break;
      }
      if (data[at + 1] != '\n') return fail(ParseError::bare_cr);
      next = at + 2;
    } else {
      return fail(ParseError::invalid_byte);
    }
    const std::size_t begin = head_.line_begin;
    head_.line_begin = next;
    head_.scanned = 0;
    const Status status = head_.state == State::request_line ? parse_request_line(data, begin, at)
                                                             : parse_field_line(data, begin, at);
    if (status != Status::need_more) {
      if (status == Status::done) head_.head_size = next;
      return status;
    }
  }
  if (size == limits::max_head_bytes) return fail(ParseError::head_too_large);
  return Status::need_more;
}

RequestParser::Status RequestParser::parse_request_line(std::span<const char> data,
                                                        std::size_t begin, std::size_t end) {
  // Empty lines before the request line are passed over.
  if (begin == end) return Status::need_more;
  const std::string_view line(data.data() + begin, end - begin);
  const std::size_t first_space = line.find(' ');
  if (first_space == std::string_view::npos) return fail(ParseError::malformed_request_line);
  const std::size_t second_space = line.find(' ', first_space + 1);
  if (second_space == std::string_view::npos) return fail(ParseError::malformed_request_line);
  const std::string_view method = line.substr(0, first_space);
  const std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
  const std::string_view proto = line.substr(second_space + 1);
  if (!is_token(method)) return fail(ParseError::invalid_method);
  if (target.empty()) return fail(ParseError::malformed_request_line);
  for (char c : target) {
    if (c == ' ' || c == '\t') return fail(ParseError::malformed_request_line);
  }
  if (proto.size() != 8 || !proto.starts_with("HTTP/") || proto[6] != '.' || proto[5] < '0' ||
      proto[5] > '9' || proto[7] < '0' || proto[7] > '9') {
    return fail(ParseError::malformed_version);
  }
  head_.major = proto[5] - '0';
  head_.minor = proto[7] - '0';
  if (head_.major != 1) return fail(ParseError::unsupported_version);

  const auto parts = split_target(method, target);
  if (!parts) return fail(ParseError::malformed_target);
  head_.method = slice(data, method);
  head_.target = slice(data, target);
  head_.proto = slice(data, proto);
  head_.path = slice(data, parts->path.data() ? parts->path : target.substr(0, 0));
  head_.query = slice(data, parts->query.data() ? parts->query : target.substr(0, 0));
  head_.target_host = slice(data, parts->host.data() ? parts->host : target.substr(0, 0));
  head_.host_from_target = parts->host_from_target;
  head_.connect = method == "CONNECT";
  head_.options_star = method == "OPTIONS" && target == "*";
  head_.state = State::fields;
  return Status::need_more;
}

RequestParser::Status RequestParser::parse_field_line(std::span<const char> data, std::size_t begin,
                                                      std::size_t end) {
  if (begin == end) return finish_head(data);
  const std::string_view line(data.data() + begin, end - begin);
  if (line.front() == ' ' || line.front() == '\t') return fail(ParseError::obsolete_folding);
  // The line ends in CR or LF, neither a token byte, so the scan stops by itself.
  std::size_t colon = 0;
  while (token_table[static_cast<unsigned char>(line.data()[colon])]) ++colon;
  if (colon >= line.size() || line[colon] != ':') return fail(ParseError::malformed_field_line);
  if (colon == 0) return fail(ParseError::invalid_field_name);
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = core::trim_blanks(line.substr(colon + 1));

  switch (name.size()) {
    case 4:
      if (core::ascii::iequals(name, "Host")) {
        if (head_.host_count++ == 0) head_.host = slice(data, value);
        return Status::need_more;
      }
      break;
    case 6:
      if (core::ascii::iequals(name, "Expect")) {
        if (core::ascii::iequals(value, "100-continue")) head_.expect_continue = true;
      } else if (core::ascii::iequals(name, "Pragma") && !head_.pragma_seen) {
        head_.pragma_seen = true;
        head_.pragma_no_cache = value == "no-cache";
      }
      break;
    case 10:
      if (core::ascii::iequals(name, "Connection")) {
        read_connection_tokens(value, head_.connection);
      }
      break;
    case 13:
      if (core::ascii::iequals(name, "Cache-Control")) head_.cache_control = true;
      break;
    case 14:
      if (core::ascii::iequals(name, "Content-Length")) {
        const std::optional<std::int64_t> length = core::parse_decimal(value);
        if (!length) return fail(ParseError::bad_content_length);
        if (head_.content_length >= 0 && head_.content_length != *length) {
          return fail(ParseError::conflicting_content_length);
        }
        head_.content_length = *length;
      }
      break;
    case 17:
      if (core::ascii::iequals(name, "Transfer-Encoding")) {
        if (head_.transfer_encoding_count++ == 0) head_.transfer_encoding = slice(data, value);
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
  const bool http11 = head_.minor >= 1;
  if (head_.host_count > 1) return fail(ParseError::repeated_host);
  if (http11 && head_.host_count == 0 && !head_.connect) return fail(ParseError::missing_host);
  if (!valid_host(head_.host.in(data))) return fail(ParseError::malformed_host);
  if (head_.transfer_encoding_count > 0) {
    if (!http11) return fail(ParseError::transfer_coding_in_http10);
    if (head_.content_length >= 0) return fail(ParseError::length_and_transfer_coding);
    if (head_.transfer_encoding_count > 1 ||
        !core::ascii::iequals(head_.transfer_encoding.in(data), "chunked")) {
      return fail(ParseError::unsupported_transfer_coding);
    }
    head_.chunked = true;
  }
  head_.keep_alive = !head_.connection.close && (http11 || head_.connection.keep_alive);
  head_.expect_continue = head_.expect_continue && http11;
  head_.state = State::done;
  return Status::done;
}

void RequestParser::fill(std::span<const char> data, Request& request) const {
  request.method = head_.method.in(data);
  request.target = head_.target.in(data);
  request.proto = head_.proto.in(data);
  request.proto_major = head_.major;
  request.proto_minor = head_.minor;
  percent_decode(head_.path.in(data), request.path);
  request.raw_query = head_.query.in(data);
  request.host = head_.host_from_target ? head_.target_host.in(data) : head_.host.in(data);
  request.header.clear();
  for (const FieldSlices& field : fields_)
    request.header.add(field.name.in(data), field.value.in(data));
  if (head_.pragma_no_cache && !head_.cache_control) {
    request.header.add("Cache-Control", "no-cache");
  }
  request.transfer_encoding = head_.chunked ? std::string_view("chunked") : std::string_view();
  request.content_length = head_.content_length;
}

}  // namespace larch::http
