#include "framework/context/multipart_parser.h"

#include "framework/context/media_type.h"
#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"

namespace larch::context {
namespace {

constexpr std::string_view kCrlf = "\r\n";
// Blanks allowed between a boundary and its line end.
constexpr std::size_t kMaxDelimiterPadding = 256;

enum class Line { open, close, not_delimiter, need_more, malformed };

// Classifies what follows a "--boundary" found in `text` at `at`.
Line delimiter_line(std::string_view text, std::size_t at, std::size_t& line_end) {
  if (at >= text.size()) return Line::need_more;
  if (text[at] == '-') {
    if (at + 1 >= text.size()) return Line::need_more;
    return text[at + 1] == '-' ? Line::close : Line::not_delimiter;
  }
  std::size_t i = at;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i - at > kMaxDelimiterPadding) return Line::malformed;
  if (i >= text.size()) return Line::need_more;
  if (text[i] != '\r') return Line::not_delimiter;
  if (i + 1 >= text.size()) return Line::need_more;
  if (text[i + 1] != '\n') return Line::not_delimiter;
  line_end = i + 2;
  return Line::open;
}

// The file name without any directory part a client may have sent.
std::string_view base_name(std::string_view filename) {
  const std::size_t slash = filename.find_last_of("/\\");
  return slash == std::string_view::npos ? filename : filename.substr(slash + 1);
}

struct HeaderFields {
  std::string disposition;
  std::string content_type;
  bool has_disposition = false;
  bool has_content_type = false;
};

}  // namespace

MultipartParser::MultipartParser(std::string_view boundary, Handler& handler,
                                 MultipartLimits limits)
    : dash_boundary_("--"), delimiter_("\r\n--"), handler_(handler), limits_(limits) {
  dash_boundary_ += boundary;
  delimiter_ += boundary;
}

std::optional<std::string> MultipartParser::fail(std::string error) {
  state_ = State::failed;
  error_ = std::move(error);
  buffer_.clear();
  return error_;
}

std::optional<std::string> MultipartParser::feed(std::string_view bytes) {
  if (state_ == State::failed) return error_;
  if (state_ == State::done) return std::nullopt;
  buffer_.append(bytes);
  return parse();
}

std::optional<std::string> MultipartParser::finish() {
  if (state_ == State::failed) return error_;
  if (state_ != State::done) return fail("multipart: unexpected end of body");
  return std::nullopt;
}

std::optional<std::string> MultipartParser::parse() {
  std::size_t pos = 0;
  std::optional<std::string> error;
  bool need_more = false;
  while (!need_more && !error && state_ != State::done) {
    switch (state_) {
      case State::preamble:
        error = parse_preamble(pos, need_more);
        break;
      case State::header:
        error = parse_header(pos, need_more);
        break;
      case State::data:
        error = parse_data(pos, need_more);
        break;
      case State::done:
      case State::failed:
        break;
    }
  }
  if (error) return fail(std::move(*error));
  if (state_ == State::done) {
    buffer_.clear();
  } else {
    buffer_.erase(0, pos);
  }
  return std::nullopt;
}

std::optional<std::string> MultipartParser::parse_preamble(std::size_t& pos, bool& need_more) {
  const std::string_view text = buffer_;
  std::size_t candidate = std::string_view::npos;
  if (at_body_start_) {
    if (text.size() < dash_boundary_.size() &&
        std::string_view(dash_boundary_).starts_with(text)) {
      need_more = true;
      return std::nullopt;
    }
    at_body_start_ = false;
    if (text.starts_with(dash_boundary_)) candidate = 0;
  }
  if (candidate == std::string_view::npos) {
    const std::size_t found = text.find(delimiter_, pos);
    if (found == std::string_view::npos) {
      // Keep what may be the start of a delimiter cut off by the piece's end.
      if (text.size() - pos >= delimiter_.size()) pos = text.size() - delimiter_.size() + 1;
      need_more = true;
      return std::nullopt;
    }
    candidate = found + kCrlf.size();
  }
  std::size_t line_end = 0;
  switch (delimiter_line(text, candidate + dash_boundary_.size(), line_end)) {
    case Line::open:
      pos = line_end;
      state_ = State::header;
      break;
    case Line::close:
      state_ = State::done;
      break;
    case Line::not_delimiter:
      pos = candidate + 1;
      break;
    case Line::need_more:
      pos = candidate == 0 ? 0 : candidate - kCrlf.size();
      // The start-of-body test must see this candidate again.
      if (candidate == 0) at_body_start_ = true;
      need_more = true;
      break;
    case Line::malformed:
      return "multipart: malformed delimiter line";
  }
  return std::nullopt;
}

std::optional<std::string> MultipartParser::parse_header(std::size_t& pos, bool& need_more) {
  const std::string_view text = std::string_view(buffer_).substr(pos);
  std::size_t block_end = 0;  // just past the empty line
  if (text.starts_with(kCrlf)) {
    block_end = kCrlf.size();
  } else {
    const std::size_t blank = text.find("\r\n\r\n");
    if (blank == std::string_view::npos) {
      if (text.size() > limits_.max_header_bytes) return "multipart: part header too large";
      need_more = true;
      return std::nullopt;
    }
    block_end = blank + 4;
  }
  if (block_end > limits_.max_header_bytes) return "multipart: part header too large";
  if (++parts_ > limits_.max_parts) return "multipart: too many parts";

  HeaderFields fields;
  std::string* last_value = nullptr;
  std::size_t count = 0;
  std::string_view lines = text.substr(0, block_end - kCrlf.size());
  while (!lines.empty()) {
    const std::size_t eol = lines.find(kCrlf);
    const std::string_view line = lines.substr(0, eol);
    lines.remove_prefix(eol + kCrlf.size());
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      if (count == 0) return "multipart: malformed part header line";
      if (last_value) {
        *last_value += ' ';
        *last_value += core::trim_blanks(line);
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        core::trim_blanks(line.substr(0, colon)).size() != colon || colon == 0) {
      return "multipart: malformed part header line";
    }
    if (++count > limits_.max_header_fields) return "multipart: too many part header fields";
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = core::trim_blanks(line.substr(colon + 1));
    last_value = nullptr;
    // The first of repeated fields counts.
    if (core::ascii::iequals(name, "Content-Disposition") && !fields.has_disposition) {
      fields.has_disposition = true;
      fields.disposition = value;
      last_value = &fields.disposition;
    } else if (core::ascii::iequals(name, "Content-Type") && !fields.has_content_type) {
      fields.has_content_type = true;
      fields.content_type = value;
      last_value = &fields.content_type;
    }
  }

  PartHeader header;
  header.content_type = std::move(fields.content_type);
  MediaTypeResult disposition = parse_media_type(fields.disposition);
  if (disposition.media && disposition.media->type == "form-data") {
    header.name = disposition.media->param("name").value_or("");
    header.filename = base_name(disposition.media->param("filename").value_or(""));
  }
  pos += block_end;
  state_ = State::data;
  return handler_.on_part(header);
}

std::optional<std::string> MultipartParser::parse_data(std::size_t& pos, bool& need_more) {
  const std::string_view text = buffer_;
  const std::size_t found = text.find(delimiter_, pos);
  if (found == std::string_view::npos) {
    if (text.size() - pos >= delimiter_.size()) {
      const std::size_t keep_from = text.size() - delimiter_.size() + 1;
      if (auto error = handler_.on_data(text.substr(pos, keep_from - pos))) return error;
      pos = keep_from;
    }
    need_more = true;
    return std::nullopt;
  }
  if (found > pos) {
    if (auto error = handler_.on_data(text.substr(pos, found - pos))) return error;
    pos = found;
  }
  std::size_t line_end = 0;
  switch (delimiter_line(text, found + delimiter_.size(), line_end)) {
    case Line::open:
      pos = line_end;
      state_ = State::header;
      return handler_.on_part_end();
    case Line::close:
      state_ = State::done;
      return handler_.on_part_end();
    case Line::not_delimiter:
      if (auto error = handler_.on_data(text.substr(found, 1))) return error;
      pos = found + 1;
      return std::nullopt;
    case Line::need_more:
      need_more = true;
      return std::nullopt;
    case Line::malformed:
      return "multipart: malformed delimiter line";
  }
  return std::nullopt;
}

}  // namespace larch::context
