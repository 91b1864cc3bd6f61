#pragma once
// A transport to a scripted peer, with a clock of its own, for the tests of
// connections: the peer's bytes arrive at given moments, what the
// connection writes is recorded, and a wait that a deadline cuts short
// moves the clock to the deadline and times out. Nothing really waits, so
// a connection over it runs to its end at once, however long it idles.

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "framework/http/limits.h"
#include "framework/http/transport.h"

namespace larch::http::testing {

class FakeTransport final : public Transport {
 public:
  static constexpr Clock::time_point start{std::chrono::hours(1)};

  // The peer sends `bytes` at `at` after the start (in the order of the calls).
  void send_at(Clock::duration at, std::string bytes) {
    arrivals_.push_back({start + at, std::move(bytes)});
  }
  // The peer sends the bytes one a second, the first at `at`.
  void trickle_at(Clock::duration at, std::string_view bytes) {
    for (char c : bytes) {
      send_at(at, std::string(1, c));
      at += std::chrono::seconds(1);
    }
  }
  // The peer ends its side at `at`; until then it is silent.
  void end_at(Clock::duration at) { end_ = start + at; }
  // From now on the peer reads nothing: writes wait until their deadline.
  void stop_reading() { reading_ = false; }

  Clock::duration elapsed() const { return now_ - start; }
  const std::string& written() const { return written_; }
  bool closed() const { return closed_; }

  Clock::time_point now() const override { return now_; }

  asio::awaitable<IoResult> read_some(std::span<char> into, Clock::time_point deadline) override {
    co_return take(into, deadline);
  }

  asio::awaitable<bool> write_all(const Gather& parts, Clock::time_point deadline) override {
    if (passed(deadline)) co_return false;
    if (!reading_) {
      if (deadline == no_deadline) throw std::logic_error("a write would wait for ever");
      now_ = deadline;
      co_return false;
    }
    for (const asio::const_buffer& part : parts) {
      written_.append(static_cast<const char*>(part.data()), part.size());
    }
    co_return true;
  }

  asio::awaitable<bool> wait_readable(Clock::time_point deadline) override {
    co_return !passed(deadline) && wait(deadline) == Next::bytes;
  }

  // Nothing really waits: there is no wait to end.
  void interrupt_wait() override {}

  bool input_pending() override { return !arrivals_.empty() && arrivals_.front().at <= now_; }

  asio::awaitable<void> close_quietly() override {
    closed_ = true;
    co_return;
  }

  asio::awaitable<void> linger_close(std::span<char> scratch) override {
    const Clock::time_point deadline = now_ + limits::linger_time;
    while (true) {
      const IoResult result = take(scratch, deadline);
      if (result.error || result.bytes == 0) break;
    }
    closed_ = true;
    co_return;
  }

 private:
  struct Arrival {
    Clock::time_point at;
    std::string bytes;
  };
  enum class Next { bytes, ended, timed_out };

  bool passed(Clock::time_point deadline) const {
    return deadline != no_deadline && now_ >= deadline;
  }

  // Moves the clock on to the moment when bytes are there, the peer ends
  // or the deadline passes, whichever comes first.
  Next wait(Clock::time_point deadline) {
    const Clock::time_point next =
        !arrivals_.empty() ? arrivals_.front().at : end_.value_or(no_deadline);
    if (next == no_deadline && deadline == no_deadline) {
      throw std::logic_error("a read would wait for ever");
    }
    if (next > deadline) {
      now_ = std::max(now_, deadline);
      return Next::timed_out;
    }
    now_ = std::max(now_, next);
    return arrivals_.empty() ? Next::ended : Next::bytes;
  }

  IoResult take(std::span<char> into, Clock::time_point deadline) {
    if (passed(deadline)) return {0, asio::error::timed_out};
    switch (wait(deadline)) {
      case Next::timed_out:
        return {0, asio::error::timed_out};
      case Next::ended:
        return {0, {}};
      case Next::bytes:
        break;
    }
    std::string& bytes = arrivals_.front().bytes;
    const std::size_t n = std::min(into.size(), bytes.size());
    std::memcpy(into.data(), bytes.data(), n);
    bytes.erase(0, n);
    if (bytes.empty()) arrivals_.pop_front();
    return {n, {}};
  }

  std::deque<Arrival> arrivals_;
  std::optional<Clock::time_point> end_;
  Clock::time_point now_ = start;
  bool reading_ = true;
  bool closed_ = false;
  std::string written_;
};

}  // namespace larch::http::testing
