#pragma once
// One serving thread: its own io_context, its pool of request workspaces,
// its list of connections and its cached Date text, so that nothing on the
// request path is shared between threads.

#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <string_view>
#include <thread>

#include "framework/core/http_time.h"
#include "framework/http/connection_list.h"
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
  explicit Worker(const ServingRules& rules);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();

  const ServingRules& rules() const { return rules_; }
  asio::io_context& context() { return context_; }
  WorkspacePool& pool() { return pool_; }
  ConnectionList& connections() { return connections_; }
  // The IMF-fixdate of now, rebuilt once a second.
  std::string_view date();

  void start();
  void stop();

 private:
  const ServingRules& rules_;
  WorkspacePool pool_;
  ConnectionList connections_;
  std::array<char, core::http_time_size> date_{};
  std::chrono::sys_seconds date_second_{};
  // Destroyed before the pool: suspended connections give their workspaces back.
  asio::io_context context_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

}  // namespace larch::http
