#pragma once
// A response writer for in-process tests: records the status calls, the
// header fields and the body instead of sending them.

#include <asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "framework/http/response_writer.h"

namespace larch::testing {

class RecordingWriter final : public http::ResponseWriter {
 public:
  http::Header& header() override { return header_; }
  void write_header(int status) override {
    statuses.push_back(status);
    if (status_ == 0) status_ = status;
  }
  void write(std::string_view bytes) override {
    if (status_ == 0) status_ = 200;
    body.append(bytes);
  }
  asio::awaitable<void> flush() override { co_return; }
  bool header_sent() const override { return false; }

  // The status the peer would see: the first one written, 200 after a body
  // alone, 200 when nothing was written at all.
  int status() const { return status_ == 0 ? 200 : status_; }
  // True when a status or body was given to the writer.
  bool touched() const { return status_ != 0; }
  // Forgets the answer and keeps the storage, as a connection's writer does
  // between requests.
  void clear() {
    statuses.clear();
    body.clear();
    header_.clear();
    status_ = 0;
  }

  std::vector<int> statuses;  // every write_header call, in order
  std::string body;

 private:
  http::Header header_;
  int status_ = 0;
};

}  // namespace larch::testing
