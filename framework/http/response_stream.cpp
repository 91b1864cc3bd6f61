#include "framework/http/response_stream.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "framework/http/limits.h"
#include "framework/http/response_head.h"

namespace larch::http {

void ResponseStream::start(const Request& request, bool keep_alive) {
  status_ = 0;
  head_request_ = request.method == "HEAD";
  http11_ = request.proto_minor >= 1;
  keep_alive_ = keep_alive;
  header_sent_ = false;
  plan_ = {};
  sent_ = 0;
}

void ResponseStream::write_header(int status) {
  if (status_ != 0) {
    worker_.rules().error_log("http: superfluous response.WriteHeader call");
    return;
  }
  if (status < 100 || status > 999) {
    throw std::invalid_argument("invalid WriteHeader code " + std::to_string(status));
  }
  status_ = status;
}

void ResponseStream::write(std::string_view bytes) {
  if (status_ == 0) status_ = 200;
  if (!body_allowed_for_status(status_) || io_.broken) return;
  io_.workspace->response_body.append(bytes);
}

asio::awaitable<void> ResponseStream::send(bool complete) {
  Workspace& workspace = *io_.workspace;
  if (io_.broken) {
    workspace.response_body.clear();
    co_return;
  }
  Gather parts{};
  std::size_t count = 0;
  if (!header_sent_) {
    // Most requests have read their body whole, or had none: no drain to wait for.
    const bool must_close = !body_.ended() && !co_await body_.drain(limits::max_drain_bytes);
    if (status_ == 0) status_ = 200;
    const bool keep_alive = keep_alive_ && !worker_.connections().draining();
    plan_ = plan_framing(status_, workspace.response_header, workspace.response_body.size(),
                         complete, {head_request_, http11_, keep_alive, must_close});
    workspace.response_head.clear();
    write_response_head(workspace.response_head, status_, workspace.response_header,
                        workspace.response_body, plan_, http11_, worker_.date());
    header_sent_ = true;
    parts[count++] = asio::buffer(workspace.response_head);
  }
  std::string_view body = workspace.response_body;
  if (!plan_.send_body) body = {};
  if (plan_.framing == Framing::length) {
    // Never more than the declared length.
    body =
        body.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, plan_.length - sent_)));
  }
  if (!body.empty()) {
    if (plan_.framing == Framing::chunked) {
      const auto end = std::to_chars(chunk_line_.data(),
                                     chunk_line_.data() + chunk_line_.size() - 2, body.size(), 16)
                           .ptr;
      end[0] = '\r';
      end[1] = '\n';
      parts[count++] = asio::buffer(chunk_line_.data(), end + 2 - chunk_line_.data());
      parts[count++] = asio::buffer(body);
      parts[count++] = asio::buffer("\r\n", 2);
    } else {
      parts[count++] = asio::buffer(body);
    }
    sent_ += static_cast<std::int64_t>(body.size());
  }
  if (complete && plan_.framing == Framing::chunked && plan_.send_body) {
    parts[count++] = asio::buffer("0\r\n\r\n", 5);
  }
  if (count > 0) co_await io_.write_all(parts);
  workspace.response_body.clear();
}

asio::awaitable<bool> ResponseStream::finish() {
  co_await send(true);
  if (io_.broken || !plan_.keep_alive) co_return false;
  // A body shorter than its declared length leaves the peer waiting for more.
  if (plan_.framing == Framing::length && plan_.send_body && sent_ < plan_.length) co_return false;
  co_return true;
}

}  // namespace larch::http
