// Connection checks against a running larch-site on loopback, each printing
// its figures and ending with status 0 when they hold:
//
//   connection_load scale --port P --pid PID [--connections N] [--processes K]
//     N keep-alive connections (default: as many as the server's descriptor
//     limit allows, at most 50,000), each served one request, held at once by
//     K client processes from addresses of their own in 127.0.0.0/8; RSS per
//     idle connection and after they have all closed.
//   connection_load trickle --port P --pid PID --timeout S [--clients N] [--latency-bound MS]
//     N clients sending a header byte a second are cut off after S seconds,
//     while well-behaved clients are served.
//   connection_load idle --port P --pid PID [--clients N] [--latency-bound MS]
//     N idle connections are held (no time-out) while new clients are served.
//   connection_load slow-readers --port P --pid PID --target PATH --size BYTES [--readers N]
//     N clients read a large file slowly; others are served, and the server's
//     memory stays within a bounded send buffer per reader.
//   connection_load emfile --port P --pid PID --log FILE [--over N]
//     for a server whose descriptor limit is low: N connections over it; the
//     connections it has are served, the accept error is logged and paused
//     (each listener no more lines in 5 s than its pauses), and accepting
//     resumes once descriptors free up.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/admin/process_figures.h"
#include "framework/http/accept_backoff.h"
#include "tests/soak/raw_http.h"

namespace larch::soak {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string mode;
  std::map<std::string, std::string> values;

  long number(const std::string& name, long fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : std::stol(it->second);
  }
  std::string text(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) {
      std::fprintf(stderr, "connection_load %s: --%s is needed\n", mode.c_str(), name.c_str());
      std::exit(2);
    }
    return it->second;
  }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ServerFigures {
  double rss_kib = 0;
  double fds = 0;
};

ServerFigures figures(int pid) {
  const admin::ProcessFigures f = admin::read_process_figures("/proc/" + std::to_string(pid));
  return {f.resident_memory_bytes.value_or(0) / 1024, f.open_fds.value_or(-1)};
}

// Waits until the server's descriptors are back at `baseline`, at most 15 s.
ServerFigures settled(int pid, double baseline) {
  ServerFigures now = figures(pid);
  for (auto until = Clock::now() + 15s; now.fds > baseline && Clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    now = figures(pid);
  }
  return now;
}

// The server's soft limit on open descriptors, from /proc.
long open_files_limit(int pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max open files")) continue;
    return std::stol(line.substr(std::string_view("Max open files").size()));
  }
  return -1;
}

void raise_own_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Client addresses: 127.0.<group>.<1..250>, a few thousand connections each.
std::string client_address(int group, std::size_t index) {
  return "127.0." + std::to_string(group) + "." + std::to_string(1 + index / 4000 % 250);
}

bool served(Connection& connection, std::string_view target = "/") {
  if (!connection.send_all(get(target))) return false;
  auto answer = read_answer(connection);
  return answer && answer->status == 200;
}

// Latencies of well-behaved clients, each a request on a new connection.
class Prober {
 public:
  explicit Prober(int port) : port_(port), thread_([this] { run(); }) {}
  ~Prober() { stop(); }

  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Prints p50/p99/max and returns whether all were served with p99 within the bound.
  bool report(double bound_ms) {
    stop();
    std::sort(latencies_ms_.begin(), latencies_ms_.end());
    auto at = [&](double p) {
      return latencies_ms_.empty() ? 0.0
                                   : latencies_ms_[std::min(latencies_ms_.size() - 1,
                                                            static_cast<std::size_t>(p * latencies_ms_.size()))];
    };
    std::printf("  well-behaved clients: %zu served, %ld failed; p50 %.2f ms, p99 %.2f ms, max %.2f ms "
                "(checked bound: p99 < %.0f ms)\n",
                latencies_ms_.size(), failures_, at(0.5), at(0.99),
                latencies_ms_.empty() ? 0.0 : latencies_ms_.back(), bound_ms);
    return failures_ == 0 && !latencies_ms_.empty() && at(0.99) < bound_ms;
  }

 private:
  void run() {
    while (!stopping_) {
      const auto start = Clock::now();
      Connection connection(port_, "", 10s);
      if (connection.open() && served(connection, "/fortnite")) {
        latencies_ms_.push_back(seconds_since(start) * 1000);
      } else {
        ++failures_;
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  int port_;
  std::atomic<bool> stopping_{false};
  std::vector<double> latencies_ms_;
  long failures_ = 0;
  std::thread thread_;
};

int scale(const Options& options, int port, int pid) {
  const long limit = open_files_limit(pid);
  // The server keeps some descriptors of its own: listeners, its event
  // loops, standard streams.
  const long target = options.number("connections", std::min(50000L, limit - 160));
  const long processes = options.number("processes", std::max(2L, (target + 4999) / 5000));
  const long required = limit >= 50160 ? 50000 : std::min(target, limit * 95 / 100);
  std::printf("connection scale: server descriptor limit %ld, opening %ld connections from %ld "
              "processes (required: %ld)\n",
              limit, target, processes, required);
  const ServerFigures before = figures(pid);

  struct Child {
    pid_t pid;
    int report;   // the child writes how many it holds
    int release;  // a byte written to it lets the child end
  };
  std::vector<Child> children;
  for (long i = 0; i < processes; ++i) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return 1;
    const long count = target / processes + (i < target % processes ? 1 : 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(up[0]);
      ::close(down[1]);
      raise_own_limit();
      std::vector<Connection> held;
      held.reserve(static_cast<std::size_t>(count));
      for (long n = 0; n < count; ++n) {
        Connection connection(port, client_address(static_cast<int>(10 + i), static_cast<std::size_t>(n)), 5s);
        if (!connection.open() || !served(connection)) break;
        held.push_back(std::move(connection));
      }
      const long got = static_cast<long>(held.size());
      (void)!::write(up[1], &got, sizeof got);
      char ignored;
      (void)!::read(down[0], &ignored, 1);
      std::_Exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    children.push_back({child, up[0], down[1]});
  }
  long held = 0;
  for (Child& child : children) {
    long got = 0;
    if (::read(child.report, &got, sizeof got) == sizeof got) held += got;
  }
  std::this_thread::sleep_for(500ms);
  const ServerFigures holding = figures(pid);
  Connection probe(port, "127.0.1.1", 5s);
  const bool probe_served = probe.open() && served(probe);
  probe.close();
  for (Child& child : children) {
    // A byte, not the end of the pipe: later children hold its other end too.
    (void)!::write(child.release, "x", 1);
    ::close(child.release);
    ::close(child.report);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
  }
  const ServerFigures after = settled(pid, before.fds);
  const double per_connection = held > 0 ? (holding.rss_kib - before.rss_kib) * 1024 / held : 0;
  std::printf("  held %ld connections at once, each served one request (%.1f %% of the limit)\n", held,
              100.0 * held / limit);
  std::printf("  a new client while they were held: %s\n", probe_served ? "served" : "NOT served");
  std::printf("  server RSS: %.0f KiB before, %.0f KiB holding them (%.0f bytes per idle connection), "
              "%.0f KiB after they closed\n",
              before.rss_kib, holding.rss_kib, per_connection, after.rss_kib);
  std::printf("  server descriptors: %.0f before, %.0f holding, %.0f after\n", before.fds, holding.fds,
              after.fds);
  const bool ok = held >= required && after.fds <= before.fds;
  std::printf("connection scale: %s\n", ok ? "passed" : "failed");
  return ok ? 0 : 1;
}

// Many sockets watched by one epoll instance; each connection's state is
// kept by the caller under its index.
class Watched {
 public:
  Watched() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}
  ~Watched() { ::close(epoll_); }

  // Connects `count` sockets; returns how many opened.
  std::size_t open(int port, std::size_t count, int group, int receive_buffer = 0) {
    for (std::size_t i = 0; i < count; ++i) {
      Connection connection(port, client_address(group, i), 5s);
      if (!connection.open()) break;
      if (receive_buffer > 0) {
        ::setsockopt(connection.fd(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
      }
      epoll_event event{};
      event.events = EPOLLIN | EPOLLRDHUP;
      event.data.u64 = connections_.size();
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.fd(), &event);
      connections_.push_back(std::move(connection));
      opened_at_.push_back(Clock::now());
    }
    return connections_.size();
  }
  std::vector<Connection>& connections() { return connections_; }
  Clock::time_point opened_at(std::size_t index) const { return opened_at_[index]; }

  // Calls on_readable(index) for each connection with input or an end, for
  // at most `wait`.
  template <typename F>
  void poll(std::chrono::milliseconds wait, F on_readable) {
    epoll_event events[256];
    const int n = ::epoll_wait(epoll_, events, 256, static_cast<int>(wait.count()));
    for (int i = 0; i < n; ++i) on_readable(static_cast<std::size_t>(events[i].data.u64));
  }
  void forget(std::size_t index) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connections_[index].fd(), nullptr);
    connections_[index].close();
  }

 private:
  int epoll_;
  std::vector<Connection> connections_;
  std::vector<Clock::time_point> opened_at_;
};

// True when the connection has ended (read gives its end or a reset);
// drops whatever arrived.
bool ended(Connection& connection) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::recv(connection.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return true;
    return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  }
}

int trickle(const Options& options, int port) {
  const double timeout = static_cast<double>(options.number("timeout", 5));
  const auto clients = static_cast<std::size_t>(options.number("clients", 1000));
  const double bound = static_cast<double>(options.number("latency-bound", 500));
  std::printf("slow clients: %zu clients send a header byte a second, ServerTimeOut %.0f\n", clients,
              timeout);
  Watched watched;
  const auto start = Clock::now();
  const std::size_t opened = watched.open(port, clients, 20);
  Prober prober(port);
  const std::string head = "GET / HTTP/1.1\r\nHost: localhost\r\nUser-Agent: a-very-slow-client\r\n\r\n";
  std::vector<double> cut_at(opened, -1);
  std::size_t open = opened;
  std::size_t sent = 0;
  while (open > 0 && seconds_since(start) < timeout + 10) {
    if (seconds_since(start) >= static_cast<double>(sent)) {
      for (std::size_t i = 0; i < opened; ++i) {
        if (cut_at[i] < 0) {
          ::send(watched.connections()[i].fd(), head.data() + sent % head.size(), 1,
                 MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
      ++sent;
    }
    watched.poll(50ms, [&](std::size_t i) {
      if (cut_at[i] < 0 && ended(watched.connections()[i])) {
        cut_at[i] = seconds_since(watched.opened_at(i));
        watched.forget(i);
        --open;
      }
    });
  }
  const bool latency_ok = prober.report(bound);
  std::vector<double> cut;
  for (double at : cut_at) {
    if (at >= 0) cut.push_back(at);
  }
  std::sort(cut.begin(), cut.end());
  std::printf("  %zu of %zu slow clients cut off", cut.size(), opened);
  if (!cut.empty()) {
    std::printf(": first at %.2f s, median %.2f s, last at %.2f s", cut.front(), cut[cut.size() / 2],
                cut.back());
  }
  std::printf(" (expected: all, from %.1f s to %.1f s)\n", timeout - 0.05, timeout + 2.0);
  const bool cut_ok = opened == clients && cut.size() == opened && !cut.empty() &&
                      cut.front() >= timeout - 0.05 && cut.back() <= timeout + 2.0;
  const bool ok = cut_ok && latency_ok;
  std::printf("slow clients: %s\n", ok ? "passed" : "failed");
  return ok ? 0 : 1;
}

int idle(const Options& options, int port, int pid) {
  const auto clients = static_cast<std::size_t>(options.number("clients", 10000));
  const double bound = static_cast<double>(options.number("latency-bound", 500));
  std::printf("idle clients: %zu connections that send nothing, ServerTimeOut 0\n", clients);
  raise_own_limit();
  const ServerFigures before = figures(pid);
  Watched watched;
  const std::size_t opened = watched.open(port, clients, 30);
  std::this_thread::sleep_for(1s);
  const ServerFigures holding = figures(pid);
  Prober prober(port);
  std::this_thread::sleep_for(6s);
  const bool latency_ok = prober.report(bound);
  std::size_t still_open = 0;
  for (Connection& connection : watched.connections()) {
    if (!ended(connection)) ++still_open;
  }
  std::printf("  %zu opened, %zu still open after 7 s; server RSS %.0f KiB before, %.0f KiB holding "
              "them, descriptors %.0f and %.0f\n",
              opened, still_open, before.rss_kib, holding.rss_kib, before.fds, holding.fds);
  const bool ok = opened == clients && still_open == opened && latency_ok &&
                  holding.fds >= before.fds + static_cast<double>(opened);
  std::printf("idle clients: %s\n", ok ? "passed" : "failed");
  return ok ? 0 : 1;
}

int slow_readers(const Options& options, int port, int pid) {
  const std::string target = options.text("target");
  const long size = std::stol(options.text("size"));
  const auto readers = static_cast<std::size_t>(options.number("readers", 50));
  const double bound = static_cast<double>(options.number("latency-bound", 500));
  // Beyond its socket's buffer the server may hold about one piece of the
  // file per connection; a server that buffered the file would hold it all.
  const double allowed_kib = static_cast<double>(readers) * 1024 + 16 * 1024;
  std::printf("slow readers: %zu clients read %s (%ld bytes) at 64 KiB a second\n", readers,
              target.c_str(), size);
  const ServerFigures before = figures(pid);
  Watched watched;
  const std::size_t opened = watched.open(port, readers, 40, 4096);
  for (Connection& connection : watched.connections()) connection.send_all(get(target));
  Prober prober(port);
  std::vector<long> received(opened, 0);
  double peak_kib = before.rss_kib;
  const auto start = Clock::now();
  while (seconds_since(start) < 8) {
    // Each reader takes 8 KiB every 125 ms.
    for (std::size_t i = 0; i < opened; ++i) {
      char buffer[8192];
      const ssize_t n = ::recv(watched.connections()[i].fd(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) received[i] += n;
    }
    peak_kib = std::max(peak_kib, figures(pid).rss_kib);
    std::this_thread::sleep_for(125ms);
  }
  const bool latency_ok = prober.report(bound);
  long least = received.empty() ? 0 : *std::min_element(received.begin(), received.end());
  std::printf("  each reader got at least %ld bytes in 8 s; server RSS %.0f KiB before, peak %.0f KiB "
              "(+%.0f KiB, allowed +%.0f KiB)\n",
              least, before.rss_kib, peak_kib, peak_kib - before.rss_kib, allowed_kib);
  const bool ok = opened == readers && least > 0 && latency_ok && peak_kib - before.rss_kib < allowed_kib;
  std::printf("slow readers: %s\n", ok ? "passed" : "failed");
  return ok ? 0 : 1;
}

// The "Accept error" lines of a log, skipping its first `skip`, by
// listener: the words before the failed call ("accept tcp 127.0.0.1:8080").
std::map<std::string, long> accept_errors_by_listener(const std::string& file, long skip) {
  constexpr std::string_view marker = "Accept error: ";
  std::ifstream in(file);
  std::map<std::string, long> lines;
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(marker);
    if (at == std::string::npos || skip-- > 0) continue;
    const auto from = at + marker.size();
    ++lines[line.substr(from, line.find(": ", from) - from)];
  }
  return lines;
}

long accept_error_lines(const std::string& file) {
  long total = 0;
  for (const auto& [listener, count] : accept_errors_by_listener(file, 0)) total += count;
  return total;
}

// How many pauses one listener can start in `window` when every accept
// fails: one a pause, the pauses growing as the server's schedule does.
long pauses_within(std::chrono::duration<double> window) {
  long pauses = 0;
  std::chrono::milliseconds delay{0};
  for (std::chrono::duration<double> at{0}; at < window; at += delay) {
    delay = http::next_accept_delay(delay);
    ++pauses;
  }
  return pauses;
}

int emfile(const Options& options, int port, int pid) {
  const std::string log = options.text("log");
  const auto over = static_cast<std::size_t>(options.number("over", 150));
  const long limit = open_files_limit(pid);
  std::printf("descriptor exhaustion: server limit %ld, %zu connections over it\n", limit, over);
  Connection first(port, "", 5s);
  const bool first_served = first.open() && served(first);
  const long lines_before = accept_error_lines(log);
  const auto start = Clock::now();
  std::vector<Connection> crowd;
  for (std::size_t i = 0; i < over; ++i) {
    crowd.emplace_back(port, client_address(50, i), 5s);
  }
  std::this_thread::sleep_for(5s);
  const std::chrono::duration<double> window = Clock::now() - start;
  const auto by_listener = accept_errors_by_listener(log, lines_before);
  const bool kept_serving = served(first);
  for (Connection& connection : crowd) connection.close();
  // The pause is at most 1 s; then the freed descriptors are used again.
  bool resumed = false;
  double resumed_at = 0;
  while (!resumed && seconds_since(start) < 15) {
    Connection again(port, "127.0.51.1", 3s);
    resumed = again.open() && served(again);
    resumed_at = seconds_since(start) - window.count();
  }
  std::ifstream in(log);
  std::string sample;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Accept error") != std::string::npos) {
      sample = line;
      break;
    }
  }
  // Threads that share a listener share its pause, so each listener writes
  // no more lines than its own pauses, however many threads accept on it.
  const long allowed = pauses_within(window);
  bool lines_ok = !by_listener.empty();
  std::printf("  first connection served: %s; served again while the limit was hit: %s\n",
              first_served ? "yes" : "no", kept_serving ? "yes" : "no");
  std::printf("  \"Accept error\" lines in %.1f s, by listener (allowed: 1 to %ld each), e.g. %s\n",
              window.count(), allowed, sample.c_str());
  for (const auto& [listener, count] : by_listener) {
    std::printf("    %s: %ld\n", listener.c_str(), count);
    lines_ok = lines_ok && count <= allowed;
  }
  if (by_listener.empty()) std::printf("    none\n");
  std::printf("  a new client served %.2f s after the crowd left: %s\n", resumed_at,
              resumed ? "yes" : "no");
  const bool ok = first_served && kept_serving && lines_ok && resumed;
  std::printf("descriptor exhaustion: %s\n", ok ? "passed" : "failed");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace larch::soak

int main(int argc, char** argv) {
  using namespace larch::soak;
  if (argc < 2) {
    std::fprintf(stderr, "usage: connection_load scale|trickle|idle|slow-readers|emfile --port P --pid PID ...\n");
    return 2;
  }
  Options options;
  options.mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (!name.starts_with("--")) {
      std::fprintf(stderr, "unexpected argument %s\n", argv[i]);
      return 2;
    }
    options.values[name.substr(2)] = argv[i + 1];
  }
  const int port = static_cast<int>(options.number("port", 0));
  const int pid = static_cast<int>(options.number("pid", 0));
  if (port <= 0 || pid <= 0) {
    std::fprintf(stderr, "connection_load: --port and --pid are needed\n");
    return 2;
  }
  if (options.mode == "scale") return scale(options, port, pid);
  if (options.mode == "trickle") return trickle(options, port);
  if (options.mode == "idle") return idle(options, port, pid);
  if (options.mode == "slow-readers") return slow_readers(options, port, pid);
  if (options.mode == "emfile") return emfile(options, port, pid);
  std::fprintf(stderr, "connection_load: unknown check %s\n", options.mode.c_str());
  return 2;
}
