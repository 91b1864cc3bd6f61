#include "framework/logs/conn_output.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <thread>

#include "tests/logs/log_test_support.h"

namespace larch::logs {
namespace {

using namespace std::chrono;
using testing::TestRecord;

// A loopback listener the test owns: TCP, UDP or a Unix stream socket.
class Listener {
 public:
  static Listener tcp(std::uint16_t port = 0) { return Listener(SOCK_STREAM, port); }
  static Listener udp() { return Listener(SOCK_DGRAM, 0); }
  static Listener unix_stream(const std::string& path) {
    Listener l;
    l.fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(l.fd_, 8);
    return l;
  }
  Listener(Listener&& other) noexcept : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}
  ~Listener() { close(); }

  std::uint16_t port() const { return port_; }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Accepts one connection within a second; -1 when none came.
  int accept() {
    pollfd watch{fd_, POLLIN, 0};
    if (::poll(&watch, 1, 1000) != 1) return -1;
    return ::accept(fd_, nullptr, nullptr);
  }
  // What arrives within a second on `fd`, up to `lines` line feeds.
  static std::string read_lines(int fd, int lines) {
    std::string text;
    char buffer[4096];
    while (std::count(text.begin(), text.end(), '\n') < lines) {
      pollfd watch{fd, POLLIN, 0};
      if (::poll(&watch, 1, 1000) != 1) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  int fd() const { return fd_; }

 private:
  Listener() = default;
  Listener(int type, std::uint16_t port) {
    fd_ = ::socket(AF_INET, type, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (type == SOCK_STREAM) ::listen(fd_, 8);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class ConnOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_time_zone("UTC"); }
  std::optional<std::string> send(ConnOutput& out, const std::string& text) {
    TestRecord r(4, when_, "[W]  " + text);
    return out.write(r.record);
  }
  static std::string line(const std::string& text) {
    return "2026/12/19 16:04:07.123 [W]  " + text + "\n";
  }
  static ConnConfig config(std::string net, std::string addr, bool reconnect = false) {
    ConnConfig c;
    c.net = std::move(net);
    c.addr = std::move(addr);
    c.reconnect = reconnect;
    return c;
  }
  // Lets the peer's close reach our side of the loopback connection.
  static void settle() { std::this_thread::sleep_for(milliseconds(50)); }

  const system_clock::time_point when_ = testing::local(2026, 12, 19, 16, 4, 7, 123);
};

TEST_F(ConnOutputTest, SendsLinesOverOneTcpConnection) {
  Listener listener = Listener::tcp();
  ConnOutput out(config("tcp", listener.addr()));
  EXPECT_EQ(send(out, "one"), std::nullopt);
  EXPECT_EQ(send(out, "two"), std::nullopt);
  const int conn = listener.accept();
  ASSERT_GE(conn, 0);
  EXPECT_EQ(Listener::read_lines(conn, 2), line("one") + line("two"));
  ::close(conn);
}

TEST_F(ConnOutputTest, ReconnectsAfterTheListenerRestarts) {
  Listener listener = Listener::tcp();
  const std::uint16_t port = listener.port();
  ConnOutput out(config("tcp", listener.addr(), /*reconnect=*/true));
  ASSERT_EQ(send(out, "before"), std::nullopt);
  int conn = listener.accept();
  ASSERT_GE(conn, 0);
  EXPECT_EQ(Listener::read_lines(conn, 1), line("before"));
  ::close(conn);
  listener.close();

  Listener restarted = Listener::tcp(port);
  settle();
  EXPECT_EQ(send(out, "after"), std::nullopt);
  conn = restarted.accept();
  ASSERT_GE(conn, 0);
  EXPECT_EQ(Listener::read_lines(conn, 1), line("after"));
  ::close(conn);
}

TEST_F(ConnOutputTest, WithoutReconnectTheRecordAfterABreakFailsAndTheNextDialsAgain) {
  Listener listener = Listener::tcp();
  const std::uint16_t port = listener.port();
  ConnOutput out(config("tcp", listener.addr()));
  ASSERT_EQ(send(out, "before"), std::nullopt);
  ::close(listener.accept());
  listener.close();

  Listener restarted = Listener::tcp(port);
  settle();
  const auto failure = send(out, "lost");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "connection to tcp " + restarted.addr() + " closed by peer");
  EXPECT_EQ(send(out, "next"), std::nullopt);
  const int conn = restarted.accept();
  ASSERT_GE(conn, 0);
  EXPECT_EQ(Listener::read_lines(conn, 1), line("next"));
  ::close(conn);
}

TEST_F(ConnOutputTest, ReconnectOnMsgUsesAConnectionPerRecord) {
  Listener listener = Listener::tcp();
  ConnConfig c = config("tcp", listener.addr());
  c.reconnectOnMsg = true;
  ConnOutput out(c);
  ASSERT_EQ(send(out, "one"), std::nullopt);
  ASSERT_EQ(send(out, "two"), std::nullopt);
  for (const char* text : {"one", "two"}) {
    const int conn = listener.accept();
    ASSERT_GE(conn, 0);
    // Each connection carries one line and is then closed by the output.
    EXPECT_EQ(Listener::read_lines(conn, 2), line(text));
    ::close(conn);
  }
}

TEST_F(ConnOutputTest, SendsDatagramsOverUdp) {
  Listener listener = Listener::udp();
  ConnOutput out(config("udp", listener.addr()));
  ASSERT_EQ(send(out, "datagram"), std::nullopt);
  EXPECT_EQ(Listener::read_lines(listener.fd(), 1), line("datagram"));
}

TEST_F(ConnOutputTest, SendsOverAUnixSocket) {
  testing::TempDir dir;
  const std::string path = dir.file("log.sock");
  Listener listener = Listener::unix_stream(path);
  ConnOutput out(config("unix", path));
  ASSERT_EQ(send(out, "local"), std::nullopt);
  const int conn = listener.accept();
  ASSERT_GE(conn, 0);
  EXPECT_EQ(Listener::read_lines(conn, 1), line("local"));
  ::close(conn);
}

TEST_F(ConnOutputTest, ReportsAFailedDial) {
  const std::string addr = testing::unused_loopback_address();
  ConnOutput out(config("tcp", addr, /*reconnect=*/true));
  const auto failure = send(out, "nobody");
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "dial tcp " + addr + ": Connection refused");
}

TEST(ConnConfigTest, DecodesAndRefuses) {
  const ConnConfig c = ConnConfig::parse(
      R"({"net": "tcp", "addr": "127.0.0.1:514", "Reconnect": true, "reconnectonmsg": true})");
  EXPECT_TRUE(c.reconnect);
  EXPECT_TRUE(c.reconnectOnMsg);
  EXPECT_EQ(c.level, 7);
  auto error_of = [](const char* json) -> std::string {
    try {
      ConnConfig::parse(json);
    } catch (const ConfigError& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(error_of(R"({"net": "sctp", "addr": "x:1"})"), R"(conn: unknown net "sctp")");
  EXPECT_EQ(error_of(R"({"net": "udp"})"), "conn: addr is empty");
  EXPECT_EQ(error_of(R"({"net": "tcp", "addr": "x:1", "reconnect": "yes"})"),
            R"(json: "reconnect" must be a boolean, got string)");
}

}  // namespace
}  // namespace larch::logs
