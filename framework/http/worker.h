#pragma once
// One serving thread: its own event loop and io_context, its pool of
// request workspaces, its list of connections and its cached Date text, so
// that nothing on the request path is shared between threads.

#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <string_view>
#include <thread>

#include "framework/core/http_time.h"
#include "framework/http/connection_list.h"
#include "framework/http/event_loop.h"
#include "framework/http/handler.h"
#include "framework/http/workspace.h"

namespace larch::http {

// What every connection of a server shares; read only while serving.
struct ServingRules {
  Handler handler;
  ErrorLog error_log;
  std::chrono::seconds read_timeout{0};   // 0: none
  std::chrono::seconds write_timeout{0};  // 0: none
};

class Worker {
 public:
  explicit Worker(const ServingRules& rules, Engine engine = Engine::best);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();

  const ServingRules& rules() const { return rules_; }
  // Runs the worker's coroutines and nothing else: no reactor runs it, so
  // Asio's sockets and timers do not work on it; coroutines wait through
  // loop(). From another thread, hand work over with post(), which wakes
  // the loop.
  asio::io_context& context() { return context_; }
  EventLoop& loop() { return loop_; }
  void post(std::function<void()> task) { loop_.post(std::move(task)); }
  WorkspacePool& pool() { return pool_; }
  ConnectionList& connections() { return connections_; }
  // The IMF-fixdate of now, rebuilt once a second.
  std::string_view date();

  // Counts the connections of this thread. Once many have been open, each
  // halving of their number gives the memory they freed back to the system.
  void connection_opened();
  void connection_closed();

  void start();
  void stop();

 private:
  const ServingRules& rules_;
  WorkspacePool pool_;
  ConnectionList connections_;
  std::array<char, core::http_time_size> date_{};
  std::chrono::sys_seconds date_second_{};
  std::size_t open_connections_ = 0;
  std::size_t peak_connections_ = 0;
  std::size_t trim_at_ = no_trim;  // the count at which memory is given back next
  static constexpr std::size_t no_trim = static_cast<std::size_t>(-1);
  EventLoop loop_;
  // Destroyed before the pool and the loop: suspended connections give
  // their workspaces back and close their sockets.
  asio::io_context context_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace larch::http
