#include "framework/http/server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <filesystem>
#include <future>
#include <regex>

#include "framework/http/limits.h"
#include "tests/http/loop_harness.h"
#include "tests/http/loopback.h"

namespace larch::http {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::Client;
using testing::ipv6_loopback_available;
using testing::TestServer;

asio::awaitable<void> answer_ok(ResponseWriter& writer, Request&) {
  writer.write("ok");
  co_return;
}

// Serves on its own thread until the end of the scope.
class Serving {
 public:
  Serving(Server& server, Listener listener)
      : server_(server),
        result_(std::async(std::launch::async, [&server, l = std::move(listener)]() mutable {
          return server.serve(std::move(l));
        })) {}
  ~Serving() {
    server_.close();
    if (result_.valid()) result_.wait();
  }
  std::string result() {
    server_.close();
    return result_.get();
  }

 private:
  Server& server_;
  std::future<std::string> result_;
};

std::string get_ok(std::uint16_t port, const char* ip) {
  Client client(port, ip);
  client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  return client.read_answer().body;
}

TEST(Server, EmptyHostListensOnIpv6AndIpv4Together) {
  Server server(
      answer_ok, [](std::string_view) {}, TestServer::default_options());
  ListenResult result = server.listen(":0", Network::tcp);
  ASSERT_TRUE(result.listener) << result.error;
  const std::uint16_t port = result.listener->port();
  EXPECT_NE(port, 0);
  Serving serving(server, std::move(*result.listener));
  EXPECT_EQ(get_ok(port, "127.0.0.1"), "ok");
  if (ipv6_loopback_available()) {
    EXPECT_EQ(get_ok(port, "::1"), "ok");
  }
}

TEST(Server, Tcp4ListensOnIpv4Only) {
  if (!ipv6_loopback_available()) GTEST_SKIP() << "no IPv6 loopback";
  Server server(
      answer_ok, [](std::string_view) {}, TestServer::default_options());
  ListenResult result = server.listen(":0", Network::tcp4);
  ASSERT_TRUE(result.listener) << result.error;
  const std::uint16_t port = result.listener->port();
  EXPECT_EQ(result.listener->local_address(), "0.0.0.0:" + std::to_string(port));
  Serving serving(server, std::move(*result.listener));
  EXPECT_EQ(get_ok(port, "127.0.0.1"), "ok");
  EXPECT_THROW(Client(port, "::1"), std::runtime_error);
}

TEST(Server, EmptyAddressListensOnAPortTheSystemChooses) {
  Server server(
      answer_ok, [](std::string_view) {}, TestServer::default_options());
  ListenResult result = server.listen("", Network::tcp4);
  ASSERT_TRUE(result.listener) << result.error;
  const std::uint16_t port = result.listener->port();
  EXPECT_NE(port, 0);
  Serving serving(server, std::move(*result.listener));
  EXPECT_EQ(get_ok(port, "127.0.0.1"), "ok");
}

TEST(Server, ServeReturnsWhenClosed) {
  Server server(
      answer_ok, [](std::string_view) {}, TestServer::default_options());
  ListenResult result = server.listen("127.0.0.1:0", Network::tcp4);
  ASSERT_TRUE(result.listener);
  Serving serving(server, std::move(*result.listener));
  EXPECT_EQ(serving.result(), "http: Server closed");
}

// Runs out of file descriptors so that accepting fails, then gives them back.
TEST(Server, TemporaryAcceptFailuresBackOffAndRecover) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers open descriptors of their own whenever they check a type
  // for the first time; with none left they report faults that are not there.
  GTEST_SKIP() << "runs out of file descriptors, which the sanitizers need";
#endif
  std::mutex mutex;
  std::vector<std::string> messages;
  ServerOptions options;
  options.threads = 1;
  Server server(
      answer_ok,
      [&](std::string_view message) {
        const std::lock_guard lock(mutex);
        messages.emplace_back(message);
      },
      options);
  ListenResult result = server.listen("127.0.0.1:0", Network::tcp4);
  ASSERT_TRUE(result.listener);
  const std::uint16_t port = result.listener->port();
  const std::string address = result.listener->local_address();
  Serving serving(server, std::move(*result.listener));
  EXPECT_EQ(get_ok(port, "127.0.0.1"), "ok");

  rlimit saved;
  getrlimit(RLIMIT_NOFILE, &saved);
  const auto count = [&](std::string_view text) {
    const std::lock_guard lock(mutex);
    return std::count_if(messages.begin(), messages.end(),
                         [&](const std::string& m) { return m.find(text) != std::string::npos; });
  };
  for (int round = 1; round <= 2; ++round) {
    const int next_fd = ::dup(0);
    ::close(next_fd);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(next_fd + 1);  // room for the client's socket only
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    Client client(port);
    client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (count("retrying in 20ms") < round && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(client.read_answer().body, "ok");
  }
  // The pause starts again at 5 ms after a success.
  EXPECT_EQ(count("; retrying in 5ms"), 2);
  EXPECT_EQ(count("http: Accept error: accept tcp4 " + address +
                  ": accept4: too many open files; retrying in 10ms"),
            2);
}

// A server whose handler answers "slow" after `delay`, counting the
// requests that have begun; the drain tests stop and drain it.
class ServerDrain : public ::testing::TestWithParam<Engine> {
 protected:
  static constexpr auto delay = 400ms;

  ServerDrain()
      : server_([this](ResponseWriter& writer, Request&) { return answer_slowly(writer); },
                [](std::string_view) {}, TestServer::default_options(GetParam())) {
    ListenResult result = server_.listen("127.0.0.1:0", Network::tcp4);
    if (!result.listener) throw std::runtime_error(result.error);
    port_ = result.listener->port();
    serving_.emplace(server_, std::move(*result.listener));
  }

  asio::awaitable<void> answer_slowly(ResponseWriter& writer) {
    begun_.fetch_add(1);
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
    writer.write("slow");
  }

  bool wait_until(const std::function<bool()>& condition) {
    for (auto until = std::chrono::steady_clock::now() + 3s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(2ms)) {
      if (condition()) return true;
    }
    return false;
  }

  // Stops accepting and drains with the deadline, from a thread of its own.
  std::future<std::size_t> drain_within(std::chrono::milliseconds limit) {
    server_.stop_accepting();
    return std::async(std::launch::async,
                      [this, limit] { return server_.drain(Clock::now() + limit); });
  }

  std::atomic<int> begun_{0};  // before the server, whose handler counts into it
  Server server_;
  std::uint16_t port_ = 0;
  std::optional<Serving> serving_;
};

TEST_P(ServerDrain, AnIdlePersistentConnectionIsClosedAtOnce) {
  Client client(port_);
  client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_EQ(client.read_answer().body, "slow");
  const auto started = std::chrono::steady_clock::now();
  std::future<std::size_t> left = drain_within(5s);
  EXPECT_TRUE(client.closed_within(1s));
  EXPECT_EQ(left.get(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_P(ServerDrain, ABusyConnectionFinishesItsAnswerAndThenCloses) {
  Client client(port_);
  client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(wait_until([&] { return begun_ == 1; }));
  std::future<std::size_t> left = drain_within(5s);
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "slow");
  EXPECT_EQ(answer.field("Connection"), "close");
  EXPECT_TRUE(client.closed_within(1s));
  EXPECT_EQ(left.get(), 0u);
}

TEST_P(ServerDrain, AConnectionAcceptedBeforeTheDrainStillGetsItsFirstAnswer) {
  Client client(port_);
  ASSERT_TRUE(wait_until([&] { return server_.open_connections() == 1; }));
  std::future<std::size_t> left = drain_within(5s);
  std::this_thread::sleep_for(50ms);
  client.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  const Answer answer = client.read_answer();
  EXPECT_EQ(answer.body, "slow");
  EXPECT_EQ(answer.field("Connection"), "close");
  EXPECT_EQ(left.get(), 0u);
}

TEST_P(ServerDrain, AConnectionThatSendsNothingEndsAfterTheGrace) {
  Client silent(port_);
  ASSERT_TRUE(wait_until([&] { return server_.open_connections() == 1; }));
  const auto started = std::chrono::steady_clock::now();
  std::future<std::size_t> left = drain_within(5s);
  EXPECT_TRUE(silent.closed_within(3s));
  EXPECT_EQ(left.get(), 0u);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, limits::drain_first_request_grace - 50ms);
  EXPECT_LT(took, limits::drain_first_request_grace + 1s);
}

TEST_P(ServerDrain, TheDrainGivesUpAtTheDeadlineWithTheConnectionsLeft) {
  Client first(port_);
  Client second(port_);
  first.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  second.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(wait_until([&] { return begun_ == 2; }));
  EXPECT_EQ(drain_within(50ms).get(), 2u);
}

TEST_P(ServerDrain, NewConnectionsAreRefusedOnceAcceptingStopped) {
  Client before(port_);
  before.send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(before.read_answer().body, "slow");
  EXPECT_TRUE(server_.accepting());
  server_.stop_accepting();
  EXPECT_FALSE(server_.accepting());
  ASSERT_TRUE(wait_until([&] {
    try {
      Client late(port_);
      return false;
    } catch (const std::runtime_error&) {
      return true;
    }
  }));
  EXPECT_EQ(server_.listener_count(), 1u) << "serve() returns only at close()";
}

// Says who the peer is, then echoes what it reads until the peer ends.
asio::awaitable<void> greet_and_echo(Worker&, Transport& transport, std::string_view remote_addr) {
  std::string greeting = "hello " + std::string(remote_addr) + "\n";
  Gather parts{};
  parts[0] = asio::buffer(greeting);
  co_await transport.write_all(parts, no_deadline);
  char buffer[256];
  while (true) {
    const IoResult result = co_await transport.read_some(buffer, no_deadline);
    if (result.error || result.bytes == 0) break;
    parts[0] = asio::buffer(buffer, result.bytes);
    co_await transport.write_all(parts, no_deadline);
  }
  co_await transport.close_quietly();
}

std::string read_until_closed(int fd) {
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// Sends the bytes, ends the sending side, and reads the answer to its end.
std::string exchange(int fd, std::string_view bytes) {
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::shutdown(fd, SHUT_WR);
  return read_until_closed(fd);
}

TEST(Server, ServesTcpAndUnixListenersThroughAConnectionServer) {
  Server server(
      answer_ok, [](std::string_view) {}, TestServer::default_options());
  ListenResult tcp = server.listen("127.0.0.1:0", Network::tcp4);
  ASSERT_TRUE(tcp.listener);
  const std::uint16_t port = tcp.listener->port();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("larch-server-" + std::to_string(::getpid()) + ".sock"))
                               .string();
  ListenResult unix_listener = open_unix_listener(path, server.thread_count());
  ASSERT_TRUE(unix_listener.listener) << unix_listener.error;
  std::future<std::string> tcp_serving = std::async(std::launch::async, [&] {
    return server.serve(std::move(*tcp.listener), greet_and_echo);
  });
  std::future<std::string> unix_serving = std::async(std::launch::async, [&] {
    return server.serve(std::move(*unix_listener.listener), greet_and_echo);
  });

  Client tcp_client(port);
  const std::string answer = exchange(tcp_client.fd(), "over tcp");
  EXPECT_TRUE(answer.starts_with("hello 127.0.0.1:")) << answer;
  EXPECT_TRUE(answer.ends_with("\nover tcp")) << answer;

  const int unix_client = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(unix_client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(exchange(unix_client, "over unix"), "hello @\nover unix");
  ::close(unix_client);

  server.close();
  EXPECT_EQ(tcp_serving.get(), "http: Server closed");
  EXPECT_EQ(unix_serving.get(), "http: Server closed");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Server, ServesHttpOverTcpOnly) {
  Server server(
      answer_ok, [](std::string_view) {}, TestServer::default_options());
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("larch-http-" + std::to_string(::getpid()) + ".sock"))
                               .string();
  ListenResult result = open_unix_listener(path, 1);
  ASSERT_TRUE(result.listener) << result.error;
  EXPECT_EQ(server.serve(std::move(*result.listener)),
            "serve unix " + path + ": HTTP is served over TCP only");
}

TEST(Server, ServesOneOpenStreamOverOneOrTwoDescriptors) {
  Server server(
      answer_ok, [](std::string_view) {}, TestServer::default_options());
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::future<std::string> serving = std::async(std::launch::async, [&] {
    return server.serve_stream(pair[1], pair[1], "the pair", greet_and_echo);
  });
  EXPECT_EQ(exchange(pair[0], "ping"), "hello the pair\nping");
  EXPECT_EQ(serving.get(), "");
  ::close(pair[0]);

  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  serving = std::async(std::launch::async, [&] {
    return server.serve_stream(in[0], out[1], "pipes", greet_and_echo);
  });
  ASSERT_EQ(::write(in[1], "pong", 4), 4);
  ::close(in[1]);
  EXPECT_EQ(read_until_closed(out[0]), "hello pipes\npong");
  EXPECT_EQ(serving.get(), "");
  ::close(out[0]);
}

// A server in a child process whose descriptor limit leaves room for one
// connection; it writes its error lines to `log_fd` and its port first.
[[noreturn]] void serve_at_the_descriptor_limit(int log_fd) {
  const auto write_line = [log_fd](std::string_view line) {
    std::string text(line);
    text += '\n';
    [[maybe_unused]] const ssize_t written = ::write(log_fd, text.data(), text.size());
  };
  ServerOptions options;
  options.threads = 4;
  // A ring is made as its worker starts serving, and would take the room
  // left below for a connection.
  options.engine = Engine::epoll;
  Server server(answer_ok, write_line, options);
  ListenResult result = server.listen("127.0.0.1:0", Network::tcp4);
  if (!result.listener) _exit(1);
  write_line(std::to_string(result.listener->port()));
  const int next_fd = ::dup(0);
  ::close(next_fd);
  rlimit tight{};
  getrlimit(RLIMIT_NOFILE, &tight);
  tight.rlim_cur = static_cast<rlim_t>(next_fd + 1);
  if (setrlimit(RLIMIT_NOFILE, &tight) != 0) _exit(1);
  server.serve(std::move(*result.listener));
  _exit(0);
}

// Lines from the child until `until`, or until a line holds `stop` (an
// empty `stop`: the first line).
std::vector<std::string> read_lines(int fd, std::string& pending,
                                    std::chrono::steady_clock::time_point until,
                                    std::string_view stop = "\n") {
  std::vector<std::string> lines;
  while (std::chrono::steady_clock::now() < until) {
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (stop.empty() || lines.back().find(stop) != std::string::npos) return lines;
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10) == 1) {
      char buffer[4096];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
  }
  return lines;
}

std::vector<std::string> pauses_of(const std::vector<std::string>& lines) {
  static const std::regex pause("http: Accept error: .*too many open files; retrying in (.*)");
  std::vector<std::string> pauses;
  std::smatch match;
  for (const std::string& line : lines) {
    if (std::regex_match(line, match, pause)) pauses.push_back(match[1]);
  }
  return pauses;
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerDrain, testing::engines, testing::engine_name);

TEST(Server, ThreadsThatFailToAcceptShareOnePausePerListener) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "runs out of file descriptors, which the sanitizers need";
#endif
  int log_pipe[2];
  ASSERT_EQ(::pipe(log_pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(log_pipe[0]);
    serve_at_the_descriptor_limit(log_pipe[1]);
  }
  ::close(log_pipe[1]);
  struct EndChild {
    pid_t pid;
    int fd;
    ~EndChild() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(fd);
    }
  } end_child{child, log_pipe[0]};

  std::string pending;
  const std::vector<std::string> port_line =
      read_lines(log_pipe[0], pending, std::chrono::steady_clock::now() + 5s, "");
  ASSERT_EQ(port_line.size(), 1u);
  const auto port = static_cast<std::uint16_t>(std::stoi(port_line[0]));

  // The one connection there is room for, then more than the four threads'
  // queues can take without failing.
  auto open = std::make_unique<Client>(port);
  open->send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_EQ(open->read_answer().body, "ok");
  std::vector<std::unique_ptr<Client>> waiting;
  for (int i = 0; i < 16; ++i) {
    waiting.push_back(std::make_unique<Client>(port));
    waiting.back()->send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  }
  std::vector<std::string> lines =
      read_lines(log_pipe[0], pending, std::chrono::steady_clock::now() + 400ms);
  // The connection already open is served during the pause.
  open->send("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(open->read_answer().body, "ok");
  const std::vector<std::string> more =
      read_lines(log_pipe[0], pending, std::chrono::steady_clock::now() + 300ms);
  lines.insert(lines.end(), more.begin(), more.end());

  const std::vector<std::string> doubling{"5ms",   "10ms",  "20ms",  "40ms", "80ms",
                                          "160ms", "320ms", "640ms", "1s"};
  const std::vector<std::string> pauses = pauses_of(lines);
  ASSERT_GE(pauses.size(), 4u);
  ASSERT_LE(pauses.size(), doubling.size());
  EXPECT_EQ(pauses, std::vector<std::string>(doubling.begin(), doubling.begin() + pauses.size()));

  // Room for one more: the next accepted connection starts the pause anew.
  open.reset();
  const std::vector<std::string> after =
      read_lines(log_pipe[0], pending, std::chrono::steady_clock::now() + 3s, "retrying in 5ms");
  ASSERT_FALSE(pauses_of(after).empty());
  EXPECT_EQ(pauses_of(after).back(), "5ms");
}

}  // namespace
}  // namespace larch::http
