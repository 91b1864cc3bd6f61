#pragma once
// An output that sends records from a thread of its own, so that no logging
// call waits for a slow or dead peer. write() copies the record into a
// bounded queue; when the queue is full the oldest record is dropped and
// counted. Failures and drops are reported on standard error as
// "unable to WriteMsg to adapter:<name>,error:<cause>". close() stops the
// thread at once, cutting short a send in progress through its stop token.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "framework/logs/output.h"

namespace larch::logs {

// A record as the queue keeps it.
struct QueuedRecord {
  std::chrono::system_clock::time_point time;
  std::string line;  // the time header, then the base text
  std::size_t header_size = 0;

  std::string_view base_text() const { return std::string_view(line).substr(header_size); }
};

// The queue holds at most this many records and bytes of text; the newest
// record is always kept.
struct QueueLimits {
  std::size_t records = 1000;
  std::size_t bytes = 4 << 20;
};

struct QueueState {
  std::size_t records = 0;
  std::size_t bytes = 0;
  std::uint64_t dropped = 0;
};

class BackgroundOutput final : public Output {
 public:
  // Sends one record; nullopt on success, else the cause, which must hold no
  // secret. Should return soon once `stop` is requested.
  using Send = std::function<std::optional<std::string>(const QueuedRecord&, std::stop_token)>;

  BackgroundOutput(std::string name, int level, Send send, QueueLimits limits = {});
  ~BackgroundOutput() override;

  // Never waits for sending; fails only once the output is closed.
  std::optional<std::string> write(const Record& record) override;
  // Waits until the queue is empty and nothing is being sent, or the deadline.
  void flush(std::chrono::steady_clock::time_point deadline) override;
  // Stops the thread; what it has not sent is reported as undelivered.
  void close() override;

  QueueState state();

 private:
  void drain(std::stop_token stop);
  std::optional<std::string> send_guarded(const QueuedRecord& record, std::stop_token stop);
  void pop_oldest();  // under lock_

  const std::string name_;
  const Send send_;
  const QueueLimits limits_;

  std::mutex lock_;
  std::condition_variable_any queued_;  // a record came, for the thread
  std::condition_variable idle_;        // the thread went idle, for flush()
  std::deque<QueuedRecord> queue_;
  std::size_t bytes_ = 0;
  bool sending_ = false;
  bool closed_ = false;
  std::uint64_t dropped_ = 0;
  std::uint64_t dropped_reported_ = 0;
  std::uint64_t cut_short_ = 0;  // sends that close() interrupted
  std::jthread worker_;          // last: starts once the members above exist
};

}  // namespace larch::logs
