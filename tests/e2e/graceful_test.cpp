// Graceful mode end to end: restarts under load, stops with answers in
// flight, a restart that fails. The copies that restarts start are reaped
// by the test, which makes itself their subreaper, and stopped by pid.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <regex>

#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

std::string graceful_conf(int port) {
  return "HTTPPort = " + std::to_string(port) + "\nGraceful = true\n";
}

std::string note_of(pid_t pid, std::string_view text) {
  return "graceful[" + std::to_string(pid) + "]: " + std::string(text);
}

bool wait_for_stderr(Deployment& site, std::string_view text, std::chrono::milliseconds limit) {
  for (auto until = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
    if (contains(site.stderr_text(), text)) return true;
  }
  return false;
}

// The copies that the site's restarts start. Each becomes the test's child
// once the process that started it has ended; whatever is left at the end
// is killed and reaped, also when a test fails.
class Copies {
 public:
  explicit Copies(Deployment& site) : site_(site) { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  Copies(const Copies&) = delete;
  Copies& operator=(const Copies&) = delete;
  ~Copies() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    site_.stop();
    while (!pids_.empty()) reap(pids_.front(), 5s);
  }

  // The copy that `parent` says it started.
  std::optional<pid_t> started_by(pid_t parent) {
    const std::regex line("graceful\\[" + std::to_string(parent) + "\\]: new process ([0-9]+)");
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
      const std::string text = site_.stderr_text();
      if (std::smatch found; std::regex_search(text, found, line)) {
        const pid_t pid = std::stoi(found[1]);
        pids_.push_back(pid);
        return pid;
      }
    }
    return std::nullopt;
  }

  // The status (-signal when killed) of `pid` once it has ended and the test
  // has reaped it; nothing after the limit, or when its parent reaped it.
  std::optional<int> reap(pid_t pid, std::chrono::milliseconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
      int raw = 0;
      if (::waitpid(pid, &raw, WNOHANG) == pid) {
        std::erase(pids_, pid);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
      }
      if (!fs::exists("/proc/" + std::to_string(pid))) break;
    }
    std::erase(pids_, pid);
    return std::nullopt;
  }

 private:
  Deployment& site_;
  std::vector<pid_t> pids_;
};

// One connect, never retried: a refusal is a failure here.
int connect_once(int port, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool connect_refused(int port) {
  const int fd = connect_once(port);
  if (fd >= 0) ::close(fd);
  return fd < 0 && errno == ECONNREFUSED;
}

struct Reply {
  bool any_byte = false;
  bool complete = false;
  bool timed_out = false;  // nothing more came for 5 seconds
  std::string status_line;
  std::string body;
  bool closes = false;  // the server ends the connection after it
};

// One answer framed by Content-Length.
Reply read_reply(int fd) {
  Reply reply;
  std::string raw;
  char buffer[16384];
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  while (true) {
    if (head_end == std::string::npos && (head_end = raw.find("\r\n\r\n")) != std::string::npos) {
      const Answer answer(raw);
      reply.status_line = answer.status_line();
      reply.closes = answer.field("Connection") == "close";
      length = std::stoul(answer.field("Content-Length").value_or("0"));
      head_end += 4;
    }
    if (head_end != std::string::npos && raw.size() >= head_end + length) {
      reply.body = raw.substr(head_end, length);
      reply.complete = true;
      return reply;
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      reply.timed_out = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      return reply;
    }
    reply.any_byte = true;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
}

// Client threads asking for "/" until stopped, each checking the status and
// the whole body: half on a fresh connection each time, half on persistent
// ones. As a browser does, a request on a reused connection that the server
// closed before any byte of an answer is sent again on a new one; one that
// is neither answered nor closed is a failure.
class Load {
 public:
  Load(int port, std::string page) : port_(port), page_(std::move(page)) {
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this] { fresh_connections(); });
      threads_.emplace_back([this] { persistent_connection(); });
    }
  }
  ~Load() { stop(); }

  void stop() {
    stopping_ = true;
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  int answered() const { return answered_; }
  std::vector<std::string> failures() {
    const std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  bool good(const Reply& reply) const {
    return reply.complete && reply.status_line == "HTTP/1.1 200 OK" && reply.body == page_;
  }
  void fail(std::string what) {
    const std::lock_guard lock(mutex_);
    failures_.push_back(std::move(what));
  }

  // A new connection, or -1 once the failure is noted.
  int connect_or_fail() {
    const int fd = connect_once(port_);
    if (fd < 0) fail(std::string("connect: ") + std::strerror(errno));
    return fd;
  }

  // Sends GET "/" and reads the answer; nothing when the request could not
  // be written.
  static std::optional<Reply> ask(int fd, std::string_view connection) {
    const std::string request =
        "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: " + std::string(connection) + "\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) <= 0) return std::nullopt;
    return read_reply(fd);
  }

  void fresh_connections() {
    while (!stopping_) {
      const int fd = connect_or_fail();
      if (fd < 0) continue;
      const std::optional<Reply> reply = ask(fd, "close");
      ::close(fd);
      if (reply && good(*reply)) {
        ++answered_;
      } else {
        fail("fresh connection: " + (reply ? reply->status_line : "request not sent"));
      }
    }
  }

  void persistent_connection() {
    int fd = -1;
    bool reused = false;
    while (!stopping_) {
      if (fd < 0) {
        reused = false;
        if ((fd = connect_or_fail()) < 0) continue;
      }
      const std::optional<Reply> reply = ask(fd, "keep-alive");
      const bool closed_first = !reply || (!reply->any_byte && !reply->timed_out);
      if (reply && good(*reply)) {
        ++answered_;
      } else if (!(closed_first && reused)) {
        fail("persistent connection: " + (!reply             ? "request not sent"
                                          : reply->timed_out ? "no answer, not closed"
                                                             : reply->status_line));
      }
      if (!reply || !good(*reply) || reply->closes) {
        ::close(fd);
        fd = -1;
      }
      reused = fd >= 0;
    }
    if (fd >= 0) ::close(fd);
  }

  int port_;
  std::string page_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> answered_{0};
  std::mutex mutex_;
  std::vector<std::string> failures_;
  std::vector<std::thread> threads_;
};

std::string page_of(int port) { return Answer(round_trip(port, request("GET", "/"))).body; }

std::string command_line(pid_t pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

TEST(GracefulTest, ThreeRestartsUnderLoadLoseNoRequest) {
  const int port = free_port();
  const int admin_port = free_port();
  Deployment site(graceful_conf(port) + "EnableAdmin = true\nAdminAddr = 127.0.0.1\nAdminPort = " +
                  std::to_string(admin_port) + "\n");
  Copies copies(site);
  site.start();
  ASSERT_TRUE(site.wait_for_output("Admin server Running on"));
  const std::string page = page_of(port);
  ASSERT_FALSE(page.empty());

  Load load(port, page);
  pid_t serving = site.pid();
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(300ms);
    ::kill(serving, SIGHUP);
    const std::optional<pid_t> copy = copies.started_by(serving);
    ASSERT_TRUE(copy) << site.stderr_text();
    ASSERT_TRUE(wait_for_stderr(site, note_of(serving, "done"), 20s)) << site.stderr_text();
    const std::optional<int> status =
        round == 0 ? site.wait_for_exit(5s) : copies.reap(serving, 5s);
    EXPECT_EQ(status, 0) << "process " << serving;
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(serving)));
    serving = *copy;
  }
  std::this_thread::sleep_for(300ms);
  load.stop();
  EXPECT_EQ(load.failures(), std::vector<std::string>()) << site.stderr_text();
  EXPECT_GT(load.answered(), 100);

  EXPECT_TRUE(contains(command_line(serving), " -graceful -socketorder=http,admin"))
      << command_line(serving);
  EXPECT_TRUE(contains(site.stderr_text(), note_of(serving, "took over"))) << site.stderr_text();
  const Answer health(round_trip(admin_port, request("GET", "/healthcheck")));
  EXPECT_EQ(health.status_line(), "HTTP/1.1 200 OK");
  ::kill(serving, SIGTERM);
  EXPECT_EQ(copies.reap(serving, 10s), 0);
}

// Connections were accepted without close-on-exec, so a new copy inherited
// them and kept the old process's idle ones open, unanswered.
TEST(GracefulTest, TheNewCopyInheritsNoConnectionOfTheOldProcess) {
  const int port = free_port();
  Deployment site(graceful_conf(port));
  Copies copies(site);
  site.start();
  ASSERT_TRUE(site.wait_for_output("http server Running on"));
  const int idle = connect_once(port);
  const std::string get = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
  ::send(idle, get.data(), get.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(read_reply(idle).complete);

  site.signal(SIGHUP);
  const std::optional<pid_t> copy = copies.started_by(site.pid());
  ASSERT_TRUE(copy) << site.stderr_text();
  EXPECT_EQ(site.wait_for_exit(5s), 0);
  timeval timeout{1, 0};
  ::setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char byte;
  EXPECT_EQ(::recv(idle, &byte, 1, 0), 0) << "closed, not held open by the new copy";
  ::close(idle);
  ::kill(*copy, SIGTERM);
  EXPECT_EQ(copies.reap(*copy, 5s), 0);
}

TEST(GracefulTest, SigtermLetsASlowAnswerFinishAndRefusesNewConnections) {
  const int port = free_port();
  Deployment site(graceful_conf(port));
  std::string file(24 << 20, '\0');
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>('a' + i % 26);
  write_file(site.dir() / "static" / "big.txt", file);
  site.start();
  ASSERT_TRUE(site.wait_for_output("http server Running on"));
  ASSERT_EQ(Answer(round_trip(port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");

  // A slow reader with a small window keeps the answer in flight.
  const int slow = connect_once(port, 16 * 1024);
  ASSERT_GE(slow, 0);
  const std::string get = request("GET", "/static/big.txt");
  ASSERT_GT(::send(slow, get.data(), get.size(), MSG_NOSIGNAL), 0);
  std::string raw(64 * 1024, '\0');
  ASSERT_EQ(::recv(slow, raw.data(), raw.size(), MSG_WAITALL), static_cast<ssize_t>(raw.size()));

  site.signal(SIGTERM);
  bool refused = false;
  for (auto until = std::chrono::steady_clock::now() + 2s;
       !refused && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
    refused = connect_refused(port);
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(site.wait_for_exit(500ms), std::nullopt) << "the slow answer is still in flight";

  char buffer[65536];
  for (ssize_t n; (n = ::recv(slow, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, n);
  ::close(slow);
  const Answer answer(raw);
  EXPECT_EQ(answer.status_line(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(answer.body == file) << answer.body.size() << " of " << file.size() << " bytes";
  EXPECT_EQ(site.wait_for_exit(5s), 0);
  const std::string notes = site.stderr_text();
  EXPECT_TRUE(contains(notes, note_of(site.pid(), "SIGTERM: stopping"))) << notes;
  // The first request's connection may still be closing: at least the slow one is counted.
  EXPECT_TRUE(std::regex_search(notes, std::regex(R"(draining [12] connections)"))) << notes;
  EXPECT_TRUE(contains(notes, note_of(site.pid(), "done\n"))) << notes;
}

TEST(GracefulTest, SigintAndSigtermCloseIdleConnectionsAndExitAtOnce) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const int port = free_port();
    Deployment site(graceful_conf(port));
    site.start();
    ASSERT_TRUE(site.wait_for_output("http server Running on"));
    ASSERT_EQ(Answer(round_trip(port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");
    const int idle = connect_once(port);
    const std::string get = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ::send(idle, get.data(), get.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(read_reply(idle).complete);

    const auto signalled = std::chrono::steady_clock::now();
    site.signal(signal);
    EXPECT_EQ(site.wait_for_exit(3s), 0) << strsignal(signal);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s) << strsignal(signal);
    char byte;
    EXPECT_EQ(::recv(idle, &byte, 1, 0), 0) << "the idle connection was closed";
    ::close(idle);
  }
}

TEST(GracefulTest, ARestartThatFailsToStartLeavesTheOldProcessServing) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> break_deployment;
  } cases[] = {
      {"a configuration file that cannot be read",
       [](const fs::path& dir) {
         fs::remove(dir / "conf" / "app.conf");
         fs::create_directory(dir / "conf" / "app.conf");
       }},
      {"a template that cannot be parsed",
       [](const fs::path& dir) { write_file(dir / "views" / "broken.tpl", "{{ .Website "); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int port = free_port();
    Deployment site(graceful_conf(port));
    Copies copies(site);
    site.start();
    ASSERT_TRUE(site.wait_for_output("http server Running on"));
    Load load(port, page_of(port));
    c.break_deployment(site.dir());
    site.signal(SIGHUP);
    const std::optional<pid_t> copy = copies.started_by(site.pid());
    ASSERT_TRUE(copy) << site.stderr_text();
    EXPECT_TRUE(wait_for_stderr(site,
                                note_of(site.pid(), "new process " + std::to_string(*copy) +
                                                        " ended before it took over (exit "
                                                        "status 2); this one serves on"),
                                10s))
        << site.stderr_text();
    EXPECT_TRUE(contains(site.stderr_text(), "panic: ")) << site.stderr_text();
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(*copy))) << "the old process reaped it";
    std::this_thread::sleep_for(300ms);
    load.stop();
    EXPECT_EQ(load.failures(), std::vector<std::string>());
    EXPECT_GT(load.answered(), 0);
    EXPECT_EQ(site.wait_for_exit(0ms), std::nullopt);
    site.signal(SIGTERM);
    EXPECT_EQ(site.wait_for_exit(5s), 0);
  }
}

TEST(GracefulTest, WithoutGracefulModeEachSignalEndsTheProcessAtOnce) {
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    const int port = free_port();
    Deployment site("HTTPPort = " + std::to_string(port) + "\n");
    site.start();
    ASSERT_TRUE(site.wait_for_output("http server Running on"));
    ASSERT_EQ(Answer(round_trip(port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");
    site.signal(signal);
    EXPECT_EQ(site.wait_for_exit(), -signal) << strsignal(signal);
    EXPECT_EQ(site.stderr_text(), "");
  }
}

}  // namespace
}  // namespace larch::e2e
