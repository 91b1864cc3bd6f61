// What a session costs one request, in process: the manager's start and
// release with the memory and the cookie store, for a returning client (a
// cookie the store holds) and for a new one (no cookie: a new session, its id
// and its "Set-Cookie"). Compare with BM_RoadGetRoot of road_bench.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "framework/sessions/cookie_store.h"
#include "framework/sessions/manager.h"
#include "framework/sessions/memory_store.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace {

using larch::sessions::Manager;
using larch::sessions::ManagerConfig;
using larch::sessions::Session;
using larch::testing::RecordingWriter;
using larch::testing::TestRequest;

constexpr int clients = 256;

Manager make_manager(const std::string& store) {
  ManagerConfig config;
  config.provider = store;
  config.cookie_name = "larch_session";
  const larch::sessions::IdFormat format("", 16);
  const std::chrono::seconds lifetime(config.max_lifetime);
  if (store == "cookie") {
    return Manager(config, std::make_unique<larch::sessions::CookieStore>(
                               std::string(40, 'k'), config.cookie_name, format, lifetime));
  }
  return Manager(config, std::make_unique<larch::sessions::MemoryStore>(format, lifetime));
}

// One request through the manager, as the road runs it.
void serve(Manager& manager, TestRequest& request, RecordingWriter& writer, Session& session) {
  writer.clear();
  manager.start(request.request, writer, session);
  benchmark::DoNotOptimize(session.id().data());
  manager.release(session, writer);
}

void returning_clients(benchmark::State& state, const std::string& store) {
  Manager manager = make_manager(store);
  std::vector<std::unique_ptr<TestRequest>> requests;
  RecordingWriter writer;
  Session session;
  for (int i = 0; i < clients; ++i) {
    TestRequest first("GET", "/");
    serve(manager, first, writer, session);
    const std::string_view set = writer.header().get("Set-Cookie");
    const std::string cookie(set.substr(0, set.find(';')));
    requests.push_back(std::make_unique<TestRequest>(
        "GET", "/", TestRequest::Fields{{"Cookie", cookie}}));
  }
  std::size_t next = 0;
  for (auto _ : state) {
    serve(manager, *requests[next], writer, session);
    next = (next + 1) % requests.size();
  }
  if (writer.header().has("Set-Cookie")) state.SkipWithError("a returning client got a new cookie");
}

void new_clients(benchmark::State& state, const std::string& store) {
  Manager manager = make_manager(store);
  TestRequest request("GET", "/");
  RecordingWriter writer;
  Session session;
  for (auto _ : state) serve(manager, request, writer, session);
}

void BM_SessionMemoryReturning(benchmark::State& state) { returning_clients(state, "memory"); }
void BM_SessionMemoryNew(benchmark::State& state) { new_clients(state, "memory"); }
void BM_SessionCookieReturning(benchmark::State& state) { returning_clients(state, "cookie"); }
void BM_SessionCookieNew(benchmark::State& state) { new_clients(state, "cookie"); }

BENCHMARK(BM_SessionMemoryReturning);
BENCHMARK(BM_SessionMemoryNew);
BENCHMARK(BM_SessionCookieReturning);
BENCHMARK(BM_SessionCookieNew);

}  // namespace

BENCHMARK_MAIN();
