#pragma once
// An event loop served on a thread of its own, for the tests of the loop,
// and the engines that the tests of connections run on.

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/http/event_loop.h"

namespace larch::http::testing {

using namespace std::chrono_literals;

// The ring wherever this kernel allows it, and the epoll set alone.
inline const auto engines = ::testing::Values(Engine::best, Engine::epoll);
inline std::string engine_name(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::best ? "RingWhereAvailable" : "Epoll";
}

inline const char* name_of(WaitResult result) {
  switch (result) {
    case WaitResult::ready:
      return "ready";
    case WaitResult::timed_out:
      return "timed out";
    case WaitResult::cancelled:
      return "cancelled";
  }
  return "?";
}

// A loop on a thread of its own, and what its coroutines report.
struct Harness {
  explicit Harness(Engine engine = Engine::best)
      : loop(engine), work(context.get_executor()), thread([this] { loop.run(context); }) {}
  ~Harness() { stop(); }

  void stop() {
    if (!thread.joinable()) return;
    loop.stop();
    thread.join();
  }
  // Starts the coroutine on the loop's thread.
  void spawn(asio::awaitable<void> coroutine) {
    auto shared = std::make_shared<asio::awaitable<void>>(std::move(coroutine));
    loop.post([this, shared] { asio::co_spawn(context, std::move(*shared), asio::detached); });
  }
  void note(std::string event) {
    const std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> events_after(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < end) {
      {
        const std::lock_guard lock(mutex);
        if (events.size() >= count) return events;
      }
      std::this_thread::sleep_for(1ms);
    }
    const std::lock_guard lock(mutex);
    return events;
  }

  EventLoop loop;
  asio::io_context context{1};
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::mutex mutex;
  std::vector<std::string> events;
  std::thread thread;
};

}  // namespace larch::http::testing
