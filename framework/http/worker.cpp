#include "framework/http/worker.h"

#include <malloc.h>

namespace larch::http {
namespace {

// Fewer connections than this at once never make a worker give memory back.
constexpr std::size_t trim_after_peak = 256;

}  // namespace

Worker::Worker(const ServingRules& rules, Engine engine)
    : rules_(rules), loop_(engine), work_(context_.get_executor()) {}

Worker::~Worker() { stop(); }

std::string_view Worker::date() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  if (now != date_second_) {
    date_second_ = now;
    core::format_http_time(now, date_);
  }
  return {date_.data(), date_.size()};
}

void Worker::connection_opened() {
  if (++open_connections_ <= peak_connections_) return;
  peak_connections_ = open_connections_;
  if (peak_connections_ >= trim_after_peak) trim_at_ = peak_connections_ / 2;
}

void Worker::connection_closed() {
  --open_connections_;
  if (trim_at_ == no_trim || open_connections_ > trim_at_) return;
  // The frames and buffers of many connections stay in this thread's malloc
  // arena once freed, and the few still open keep most of its pages in
  // use: it is trimmed at each halving, down to none.
  ::malloc_trim(0);
  peak_connections_ = open_connections_;
  trim_at_ = open_connections_ == 0 ? no_trim : open_connections_ / 2;
}

void Worker::start() {
  thread_ = std::thread([this] { loop_.run(context_); });
}

void Worker::stop() {
  loop_.stop();
  if (thread_.joinable()) thread_.join();
  work_.reset();
}

}  // namespace larch::http
