#include "framework/fastcgi/stdout_response.h"

#include <algorithm>
#include <stdexcept>

#include "framework/http/limits.h"
#include "framework/http/framing.h"

namespace larch::fastcgi {

void StdoutResponse::start(std::uint16_t request_id, bool head_request) {
  request_id_ = request_id;
  status_ = 0;
  head_request_ = head_request;
  header_sent_ = aborted_ = dropped_ = false;
  plan_ = {};
  sent_ = 0;
  header_.clear();
  head_.clear();
  body_.clear();
  if (body_.capacity() > http::limits::max_kept_body_bytes) std::string().swap(body_);
}

void StdoutResponse::write_header(int status) {
  if (status_ != 0) {
    error_log_("http: superfluous response.WriteHeader call");
    return;
  }
  if (status < 100 || status > 999) {
    throw std::invalid_argument("invalid WriteHeader code " + std::to_string(status));
  }
  status_ = status;
}

void StdoutResponse::write(std::string_view bytes) {
  if (status_ == 0) status_ = 200;
  if (!http::body_allowed_for_status(status_) || aborted_ || output_.broken()) return;
  body_.append(bytes);
}

void StdoutResponse::drop_unsent() {
  dropped_ = true;
  body_.clear();
}

asio::awaitable<void> StdoutResponse::send(bool complete) {
  if (aborted_ || dropped_ || output_.broken()) {
    body_.clear();
    co_return;
  }
  head_.clear();
  if (!header_sent_) {
    if (status_ == 0) status_ = 200;
    plan_ = write_cgi_head(head_, status_, header_, body_, complete, head_request_);
    header_sent_ = true;
  }
  std::string_view body = plan_.send_body ? std::string_view(body_) : std::string_view();
  if (plan_.framing == http::Framing::length) {
    body = body.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, plan_.length - sent_)));
  }
  sent_ += static_cast<std::int64_t>(body.size());
  co_await output_.write_stdout(request_id_, head_, body, complete);
  body_.clear();
}

}  // namespace larch::fastcgi
