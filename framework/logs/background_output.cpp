#include "framework/logs/background_output.h"

#include "framework/logs/write_failure.h"

namespace larch::logs {
namespace {

void report_drops(std::string_view name, std::uint64_t dropped) {
  if (dropped == 0) return;
  report_write_failure(name, "the queue was full: " + std::to_string(dropped) + " records dropped");
}

}  // namespace

BackgroundOutput::BackgroundOutput(std::string name, int level, Send send, QueueLimits limits)
    : Output(level),
      name_(std::move(name)),
      send_(std::move(send)),
      limits_(limits),
      worker_([this](std::stop_token stop) { drain(stop); }) {}

BackgroundOutput::~BackgroundOutput() { close(); }

std::optional<std::string> BackgroundOutput::write(const Record& record) {
  QueuedRecord queued{record.time, {}, record.time_header.size()};
  queued.line.reserve(record.time_header.size() + record.base_text.size());
  queued.line.append(record.time_header).append(record.base_text);
  {
    std::lock_guard lock(lock_);
    if (closed_) return "the " + name_ + " output is closed";
    bytes_ += queued.line.size();
    queue_.push_back(std::move(queued));
    while (queue_.size() > 1 && (queue_.size() > limits_.records || bytes_ > limits_.bytes)) {
      pop_oldest();
      ++dropped_;
    }
  }
  queued_.notify_one();
  return std::nullopt;
}

void BackgroundOutput::pop_oldest() {
  bytes_ -= queue_.front().line.size();
  queue_.pop_front();
}

void BackgroundOutput::drain(std::stop_token stop) {
  std::unique_lock lock(lock_);
  while (queued_.wait(lock, stop, [this] { return !queue_.empty(); }) && !stop.stop_requested()) {
    const QueuedRecord record = std::move(queue_.front());
    queue_.pop_front();
    bytes_ -= record.line.size();
    sending_ = true;
    lock.unlock();
    const std::optional<std::string> failure = send_guarded(record, stop);
    lock.lock();
    // A send that close() cut short is counted, not reported as the peer's fault.
    const bool stopping = stop.stop_requested();
    if (failure && stopping) ++cut_short_;
    const std::uint64_t dropped = dropped_ - dropped_reported_;
    dropped_reported_ = dropped_;
    lock.unlock();
    if (failure && !stopping) report_write_failure(name_, *failure);
    report_drops(name_, dropped);
    lock.lock();
    // Idle only once the outcome is reported, so a flush covers the report too.
    sending_ = false;
    idle_.notify_all();
  }
}

// An exception must not leave the thread, which would end the process.
std::optional<std::string> BackgroundOutput::send_guarded(const QueuedRecord& record,
                                                          std::stop_token stop) {
  try {
    return send_(record, std::move(stop));
  } catch (const std::exception& e) {
    return e.what();
  }
}

void BackgroundOutput::flush(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(lock_);
  idle_.wait_until(lock, deadline, [this] { return closed_ || (queue_.empty() && !sending_); });
}

void BackgroundOutput::close() {
  {
    std::lock_guard lock(lock_);
    if (closed_) return;
    closed_ = true;
  }
  worker_.request_stop();
  worker_.join();
  std::uint64_t unsent = 0;
  std::uint64_t dropped = 0;
  {
    std::lock_guard lock(lock_);
    unsent = queue_.size() + cut_short_;
    dropped = dropped_ - dropped_reported_;
    queue_.clear();
    bytes_ = 0;
  }
  idle_.notify_all();
  report_drops(name_, dropped);
  if (unsent > 0) {
    report_write_failure(name_, "closed with " + std::to_string(unsent) + " records not sent");
  }
}

QueueState BackgroundOutput::state() {
  std::lock_guard lock(lock_);
  return {queue_.size(), bytes_, dropped_};
}

}  // namespace larch::logs
