// The soak run's traffic generator: mixed traffic from many threads against
// a running larch-site for a set time, every answer to a well-formed request
// checked, the server's memory and descriptors sampled from /proc, and a
// table of what happened. Exit status 0 when the run passed.
//
//   soak_traffic --port P --pid PID --static-dir DIR --tmp-dir DIR
//                --max-memory BYTES [--seconds 120] [--threads 16] [--judge-memory]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/admin/process_figures.h"
#include "tests/soak/raw_http.h"
#include "tests/soak/traffic.h"

namespace larch::soak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Options {
  int port = 0;
  int pid = 0;
  fs::path static_dir;
  fs::path tmp_dir;
  std::size_t max_memory = 0;
  int seconds = 120;
  int threads = 16;
  bool judge_memory = false;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", name.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (name == "--port") options.port = std::stoi(value());
    else if (name == "--pid") options.pid = std::stoi(value());
    else if (name == "--static-dir") options.static_dir = value();
    else if (name == "--tmp-dir") options.tmp_dir = value();
    else if (name == "--max-memory") options.max_memory = std::stoul(value());
    else if (name == "--seconds") options.seconds = std::stoi(value());
    else if (name == "--threads") options.threads = std::stoi(value());
    else if (name == "--judge-memory") options.judge_memory = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", name.c_str());
      std::exit(2);
    }
  }
  if (options.port <= 0 || options.pid <= 0 || options.static_dir.empty() ||
      options.tmp_dir.empty() || options.max_memory == 0) {
    std::fprintf(stderr, "usage: soak_traffic --port P --pid PID --static-dir DIR --tmp-dir DIR "
                         "--max-memory BYTES [--seconds N] [--threads N] [--judge-memory]\n");
    std::exit(2);
  }
  return options;
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// One answer to one request on a connection of its own, before the load.
std::optional<Answer> ask_once(int port, const std::string& request) {
  Connection connection(port);
  if (!connection.send_all(request)) return std::nullopt;
  return read_answer(connection, request.starts_with("HEAD"));
}

std::optional<References> learn(const Options& options) {
  References refs;
  refs.max_memory = options.max_memory;
  const std::string small(1000, 's');
  const std::string medium = random_bytes(50000, 2);
  refs.big = random_bytes((4 << 20) + 7, 3);
  write(options.static_dir / "soak" / "small.txt", small);
  write(options.static_dir / "soak" / "medium.bin", medium);
  write(options.static_dir / "soak" / "big.bin", refs.big);
  refs.pages["/static/soak/small.txt"] = {200, small};
  refs.pages["/static/soak/medium.bin"] = {200, medium};
  std::ifstream css(options.static_dir / "css" / "site.css", std::ios::binary);
  refs.pages["/static/css/site.css"] = {200, std::string(std::istreambuf_iterator<char>(css), {})};

  struct Page {
    std::string target;
    int status;
    std::string must_hold;
  };
  for (const Page& page : {Page{"/", 200, "larch"}, Page{"/fortnite", 200, "nite"},
                           Page{"/fortnite.json", 200, "nite"}, Page{"/no-such-page", 404, "404"}}) {
    auto answer = ask_once(options.port, get(page.target, "Connection: close\r\n"));
    if (!answer || answer->status != page.status ||
        answer->body.find(page.must_hold) == std::string::npos) {
      std::fprintf(stderr, "soak: GET %s on the quiet server did not give %d\n", page.target.c_str(),
                   page.status);
      return std::nullopt;
    }
    refs.pages[page.target] = {answer->status, answer->body};
  }
  auto post = [&](std::size_t size) {
    const std::string body = "a=" + std::string(size - 2, 'b');
    return ask_once(options.port, "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                                  "Content-Length: " + std::to_string(size) + "\r\n\r\n" + body);
  };
  auto allowed = post(100);
  auto large = post(options.max_memory + 100);
  auto head = ask_once(options.port, "HEAD /static/soak/big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  if (!allowed || allowed->status != 405 || allowed->body != "Method Not Allowed\n" || !large ||
      large->status != 413 || !head || !head->field("last-modified")) {
    std::fprintf(stderr, "soak: the quiet server's 405, 413 or static file answer is not as expected\n");
    return std::nullopt;
  }
  refs.not_allowed = {405, allowed->body};
  refs.too_large = {413, large->body};
  refs.last_modified = *head->field("last-modified");
  return refs;
}

struct Sample {
  double seconds;
  double rss_kib;
  double fds;
};

Sample sample(const std::string& proc, Clock::time_point start) {
  const admin::ProcessFigures figures = admin::read_process_figures(proc);
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          figures.resident_memory_bytes.value_or(0) / 1024, figures.open_fds.value_or(-1)};
}

std::size_t files_in(const fs::path& dir) {
  std::error_code error;
  std::size_t count = 0;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) ++count;
  return count;
}

double percentile(std::vector<std::uint32_t>& values, double p) {
  if (values.empty()) return 0;
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
  return values[at] / 1000.0;
}

int run(const Options& options) {
  const std::optional<References> refs = learn(options);
  if (!refs) return 1;
  const std::string proc = "/proc/" + std::to_string(options.pid);
  const auto start = Clock::now();
  const Sample baseline = sample(proc, start);
  const auto stop_at = start + std::chrono::seconds(options.seconds);
  // Caches fill and pools grow for about a minute: each worker thread's
  // allocator keeps what its largest bodies at once needed, and the worst
  // mix takes a while to meet every thread.
  const double warm_up = std::min(60.0, std::max(3.0, options.seconds / 2.0));

  std::vector<Tally> tallies(static_cast<std::size_t>(options.threads));
  std::vector<std::thread> threads;
  for (int i = 0; i < options.threads; ++i) {
    threads.emplace_back([&, i] {
      Traffic traffic(options.port, *refs, static_cast<std::uint32_t>(1000 + i));
      while (Clock::now() < stop_at) traffic.run_one(tallies[static_cast<std::size_t>(i)]);
    });
  }
  std::vector<Sample> samples{baseline};
  const auto interval = options.seconds >= 60 ? 5s : 1s;
  while (Clock::now() + interval < stop_at) {
    std::this_thread::sleep_for(interval);
    samples.push_back(sample(proc, start));
  }
  for (std::thread& thread : threads) thread.join();

  // The server closes what the clients left; give it a moment.
  Sample after = sample(proc, start);
  for (auto until = Clock::now() + 10s; after.fds > baseline.fds && Clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    after = sample(proc, start);
  }
  std::size_t temp_files = files_in(options.tmp_dir);
  for (auto until = Clock::now() + 5s; temp_files > 0 && Clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    temp_files = files_in(options.tmp_dir);
  }

  Tally total;
  for (const Tally& tally : tallies) total.merge(tally);
  long requests = 0;
  std::printf("\nrequests by kind\n");
  for (std::size_t i = 0; i < kind_count; ++i) {
    std::printf("  %-22s %10ld\n", kind_name(static_cast<Kind>(i)), total.by_kind[i]);
    requests += total.by_kind[i];
  }
  std::printf("  %-22s %10ld\n", "all exchanges", requests);
  std::printf("errors on well-formed requests: %ld\n", total.errors);
  for (const std::string& error : total.error_samples) std::printf("  %s\n", error.c_str());
  std::printf("answers to malformed and oversized heads by status\n");
  for (const auto& [status, count] : total.malformed_by_status) {
    const std::string name = status == 0    ? "closed, no answer"
                             : status == -1 ? "left open (hang)"
                                            : std::to_string(status);
    std::printf("  %-22s %10ld\n", name.c_str(), count);
  }
  std::printf("server samples: seconds, RSS KiB, open descriptors\n");
  for (const Sample& s : samples) std::printf("  %7.1f %10.0f %6.0f\n", s.seconds, s.rss_kib, s.fds);
  std::printf("  %7.1f %10.0f %6.0f  (after the load)\n", after.seconds, after.rss_kib, after.fds);

  // A leak is a trend, not a wobble: the highest RSS of the last third of
  // the samples after the warm-up against the highest of the first third.
  std::vector<double> warm;
  for (const Sample& s : samples) {
    if (s.seconds >= warm_up) warm.push_back(s.rss_kib);
  }
  const std::size_t third = std::max<std::size_t>(1, warm.size() / 3);
  const bool judged = options.judge_memory && options.seconds >= 60 && warm.size() >= 3;
  double growth = 0;
  if (warm.size() >= 3) {
    const double early = *std::max_element(warm.begin(), warm.begin() + static_cast<long>(third));
    const double late = *std::max_element(warm.end() - static_cast<long>(third), warm.end());
    growth = (late - early) / early * 100;
    std::printf("RSS after the %.0f s warm-up: highest %.0f KiB early, %.0f KiB late: %+.2f %% (%s)\n",
                warm_up, early, late, growth,
                judged                 ? "limit +5 %"
                : options.judge_memory ? "not judged in a run shorter than 60 s"
                                       : "not judged in a sanitizer build");
  }
  std::printf("open descriptors: %.0f before the load, %.0f after it\n", baseline.fds, after.fds);
  std::printf("temporary upload files left: %zu\n", temp_files);
  std::printf("latency of %zu checked answers: p50 %.2f ms, p99 %.2f ms\n", total.latencies_us.size(),
              percentile(total.latencies_us, 0.50), percentile(total.latencies_us, 0.99));

  bool passed = true;
  auto verdict = [&](bool ok, const char* what) {
    if (!ok) {
      std::printf("FAILED: %s\n", what);
      passed = false;
    }
  };
  verdict(total.errors == 0, "errors on well-formed requests");
  verdict(total.malformed_by_status[-1] == 0, "a refused head left its connection open");
  verdict(!judged || growth < 5.0, "RSS grew by 5 % or more after the warm-up");
  verdict(after.fds <= baseline.fds, "open descriptors did not return to their baseline");
  verdict(temp_files == 0, "temporary upload files were left");
  verdict(total.latencies_us.size() > 0, "no request was answered");
  std::printf("soak traffic: %s\n", passed ? "passed" : "failed");
  return passed ? 0 : 1;
}

}  // namespace
}  // namespace larch::soak

int main(int argc, char** argv) { return larch::soak::run(larch::soak::parse(argc, argv)); }
