#include "framework/http/worker.h"

namespace larch::http {

Worker::Worker(const ServingRules& rules) : rules_(rules), work_(context_.get_executor()) {}

Worker::~Worker() { stop(); }

std::string_view Worker::date() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  if (now != date_second_) {
    date_second_ = now;
    core::format_http_time(now, date_);
  }
  return {date_.data(), date_.size()};
}

void Worker::start() {
  thread_ = std::thread([this] { context_.run(); });
}

void Worker::stop() {
  work_.reset();
  context_.stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace larch::http
