// Parsing a browser's GET head of about 500 bytes.

#include <benchmark/benchmark.h>

#include <string_view>

#include "framework/http/request_parser.h"

namespace {

using larch::http::Request;
using larch::http::RequestParser;

constexpr std::string_view browser_get =
    "GET /fortnite?season=5&mode=solo HTTP/1.1\r\n"
    "Host: www.example.com:8080\r\n"
    "Connection: keep-alive\r\n"
    "Cache-Control: max-age=0\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36\r\n"
    "Accept: "
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Accept-Language: en-US,en;q=0.9,de;q=0.8\r\n"
    "Cookie: session=3f2a9c0d7e; theme=dark\r\n"
    "\r\n";

void BM_ParseBrowserGet(benchmark::State& state) {
  RequestParser parser;
  for (auto _ : state) {
    parser.reset();
    benchmark::DoNotOptimize(parser.parse({browser_get.data(), browser_get.size()}));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * browser_get.size()));
  state.counters["head_bytes"] = static_cast<double>(browser_get.size());
}
BENCHMARK(BM_ParseBrowserGet);

// The parse and the filled request the handler gets (canonical header fields).
void BM_ParseAndFillBrowserGet(benchmark::State& state) {
  RequestParser parser;
  Request request;
  for (auto _ : state) {
    parser.reset();
    parser.parse({browser_get.data(), browser_get.size()});
    parser.fill({browser_get.data(), browser_get.size()}, request);
    benchmark::DoNotOptimize(request.header.size());
  }
}
BENCHMARK(BM_ParseAndFillBrowserGet);

}  // namespace

BENCHMARK_MAIN();
