// The program's request road in process, as the server runs it: GET "/"
// rendered from views/index.tpl, a static file from the cache, and the 404
// page, each through one request and one writer reused for every iteration
// as a connection reuses them. Besides the time, the allocations per request
// are counted by the replaced global operator new below.
// Run from the repository root, where views/ and static/ are.

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "framework/server/application.h"
#include "framework/server/road_hooks.h"
#include "framework/server/start_hooks.h"
#include "framework/server/startup.h"
#include "routers/router.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace {

std::atomic<std::size_t> allocation_count{0};

void* counted_allocation(std::size_t size, std::size_t alignment) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* block = alignment > alignof(std::max_align_t)
                    ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                    : std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size, 0); }
void* operator new[](std::size_t size) { return counted_allocation(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return counted_allocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return counted_allocation(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace {

using larch::testing::RecordingWriter;
using larch::testing::TestRequest;

// The process's start-up as the server run does it, up to the handler: the
// settings (the working directory's conf/ if any), the routes, the start
// hooks (error pages, template set), and the road with its hooks.
struct Site {
  Site() : process(&routers::init) {
    larch::server::Application& app = process.app();
    larch::server::run_start_hooks_once(app);
    app.configure_server(larch::server::road_hooks(app));
  }
  const larch::router::RequestRoad& road() { return *process.app().road(); }

  larch::server::Process process;
};

const larch::router::RequestRoad& road() {
  static Site site;
  return site.road();
}

// Serves `target` once per iteration from one long-running coroutine, as a
// connection awaits its handler.
void serve_repeatedly(benchmark::State& state, std::string_view target, int expected_status) {
  const larch::http::Handler handler = road().handler();
  TestRequest request("GET", std::string(target));
  RecordingWriter writer;
  std::size_t allocations = 0;
  std::size_t requests = 0;
  auto loop = [&]() -> asio::awaitable<void> {
    // The first answer fills the caches and the pools.
    co_await handler(writer, request.request);
    if (writer.status() != expected_status) {
      state.SkipWithError("unexpected status");
      co_return;
    }
    const std::size_t before = allocation_count.load(std::memory_order_relaxed);
    for (auto _ : state) {
      writer.clear();
      co_await handler(writer, request.request);
      benchmark::DoNotOptimize(writer.body.data());
      ++requests;
    }
    allocations = allocation_count.load(std::memory_order_relaxed) - before;
  };
  asio::io_context io;
  std::exception_ptr failure;
  asio::co_spawn(io, loop(), [&](std::exception_ptr thrown) { failure = thrown; });
  io.run();
  if (failure) std::rethrow_exception(failure);
  if (requests == 0) return;
  state.counters["allocs_per_request"] =
      static_cast<double>(allocations) / static_cast<double>(requests);
  state.counters["body_bytes"] = static_cast<double>(writer.body.size());
}

void BM_RoadGetRoot(benchmark::State& state) { serve_repeatedly(state, "/", 200); }
BENCHMARK(BM_RoadGetRoot);

void BM_RoadGetStaticFile(benchmark::State& state) {
  serve_repeatedly(state, "/static/css/site.css", 200);
}
BENCHMARK(BM_RoadGetStaticFile);

void BM_RoadNotFound(benchmark::State& state) { serve_repeatedly(state, "/nothing", 404); }
BENCHMARK(BM_RoadNotFound);

}  // namespace

BENCHMARK_MAIN();
