#pragma once
// A request's answer as STDOUT records: the CGI head (cgi_head.h), then the
// body. Writes are buffered until the handler returns or flushes, as over
// HTTP; finish() sends the rest and ends the request with END_REQUEST.

#include <cstdint>
#include <string>

#include "framework/fastcgi/cgi_head.h"
#include "framework/fastcgi/record_output.h"
#include "framework/http/handler.h"
#include "framework/http/response_writer.h"

namespace larch::fastcgi {

class StdoutResponse final : public http::ResponseWriter {
 public:
  StdoutResponse(RecordOutput& output, const http::ErrorLog& error_log)
      : output_(output), error_log_(error_log) {}

  // For the next request; storage is kept.
  void start(std::uint16_t request_id, bool head_request);

  http::Header& header() override { return header_; }
  void write_header(int status) override;
  void write(std::string_view bytes) override;
  asio::awaitable<void> flush() override { return send(false); }
  bool header_sent() const override { return header_sent_; }

  // Sends what is left, the end of STDOUT and END_REQUEST; after abort()
  // END_REQUEST alone.
  asio::awaitable<void> finish() {
    if (aborted_) return output_.write_end_request(request_id_, ProtocolStatus::request_complete);
    if (dropped_) return output_.write_stdout(request_id_, {}, {}, true);
    return send(true);
  }
  // The web server no longer wants the answer: nothing more of it is sent.
  void abort() { aborted_ = true; }
  // The handler failed: what it has not sent yet is dropped.
  void drop_unsent();

 private:
  asio::awaitable<void> send(bool complete);

  RecordOutput& output_;
  const http::ErrorLog& error_log_;
  std::uint16_t request_id_ = 0;
  int status_ = 0;
  bool head_request_ = false;
  bool header_sent_ = false;
  bool aborted_ = false;
  bool dropped_ = false;
  http::FramingPlan plan_;
  std::int64_t sent_ = 0;
  http::Header header_;
  std::string head_;
  std::string body_;
};

}  // namespace larch::fastcgi
