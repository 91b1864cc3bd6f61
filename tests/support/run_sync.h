#pragma once
// Runs a coroutine to its end on a private io_context, for in-process tests;
// an exception thrown by the coroutine is rethrown here.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <utility>

namespace larch::testing {

inline void run_sync(asio::awaitable<void> awaitable) {
  asio::io_context io;
  std::exception_ptr failure;
  asio::co_spawn(io, std::move(awaitable), [&](std::exception_ptr e) { failure = e; });
  io.run();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace larch::testing
