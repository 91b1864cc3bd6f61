#pragma once
// A push parser for "multipart/form-data" bodies: it is fed the body in
// pieces of any size and reports each part's header, its data and its end
// to a handler. It never holds more than one part header plus a delimiter's
// length of data, so a body of any size streams through it.
//
// Accepted form: an optional preamble, then "--boundary" lines (optional
// blanks or tabs before the CRLF), each followed by the part's header lines,
// an empty line and the data; the body ends at "--boundary--". Line ends
// are CRLF; header lines may be folded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace larch::context {

struct MultipartLimits {
  std::size_t max_parts = 1000;           // parts in one body
  std::size_t max_header_bytes = 16384;   // one part's header block
  std::size_t max_header_fields = 64;     // fields in one part's header
};

struct PartHeader {
  std::string name;          // "name" of a "form-data" disposition; "" when none
  std::string filename;      // last path element of "filename"; "" for a value
  std::string content_type;  // the part's "Content-Type"; "" when none
};

class MultipartParser {
 public:
  // Each callback returns a failure text to stop the parse, or nullopt.
  class Handler {
   public:
    virtual ~Handler() = default;
    virtual std::optional<std::string> on_part(const PartHeader& header) = 0;
    virtual std::optional<std::string> on_data(std::string_view bytes) = 0;
    virtual std::optional<std::string> on_part_end() = 0;
  };

  MultipartParser(std::string_view boundary, Handler& handler, MultipartLimits limits = {});

  // Parses the next piece of the body. Returns the failure that stopped the
  // parse ("multipart: ..." or the handler's), also on every later call.
  std::optional<std::string> feed(std::string_view bytes);
  // The body has ended: fails unless the closing delimiter was seen.
  std::optional<std::string> finish();
  // The closing delimiter has been seen: the rest of the body is not needed.
  bool done() const { return state_ == State::done; }

 private:
  enum class State { preamble, header, data, done, failed };

  // Each step parses from `pos` in buffer_, moves it past what it used and
  // sets `need_more` when the buffer ends too early.
  std::optional<std::string> parse();
  std::optional<std::string> parse_preamble(std::size_t& pos, bool& need_more);
  std::optional<std::string> parse_header(std::size_t& pos, bool& need_more);
  std::optional<std::string> parse_data(std::size_t& pos, bool& need_more);
  std::optional<std::string> fail(std::string error);

  std::string dash_boundary_;  // "--" + boundary
  std::string delimiter_;      // "\r\n--" + boundary
  Handler& handler_;
  MultipartLimits limits_;
  State state_ = State::preamble;
  bool at_body_start_ = true;  // the first line may be "--boundary" without a CRLF before it
  std::string buffer_;         // bytes not yet parsed
  std::size_t parts_ = 0;
  std::string error_;
};

}  // namespace larch::context
