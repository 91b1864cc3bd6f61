#pragma once
// A server on a loopback port served from its own thread, and a raw socket
// client that reads answers byte-exactly, for the tests of the HTTP layer;
// both also over TLS.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/http/server.h"
#include "framework/http/tls_context.h"
#include "tests/support/tls_client.h"

namespace larch::http::testing {

using namespace std::chrono_literals;

// Whether this system has an IPv6 loopback address to bind to.
inline bool ipv6_loopback_available() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  // The port is left at zero, so a failure here speaks of the address and not of a port in use.
  // Creating the socket is not enough, since a system may support IPv6 without having ::1
  // configured.
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

class TestServer {
 public:
  explicit TestServer(Handler handler, ServerOptions options = default_options(Engine::best))
      : TestServer(std::move(handler), std::nullopt, options) {}
  // Serving over TLS.
  TestServer(Handler handler, std::optional<TlsContext> tls,
             ServerOptions options = default_options(Engine::best))
      : TestServer(std::move(handler), options, [this, tls = std::move(tls)](Listener listener) {
          return tls ? server_.serve(std::move(listener), *tls) : server_.serve(std::move(listener));
        }) {}
  // Each connection served by `serve_connection`.
  TestServer(Handler handler, ConnectionServer serve_connection,
             ServerOptions options = default_options(Engine::best))
      : TestServer(std::move(handler), options,
                   [this, serve_connection = std::move(serve_connection)](Listener listener) {
                     return server_.serve(std::move(listener), serve_connection);
                   }) {}
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer() {
    server_.close();
    thread_.join();
  }

  static ServerOptions default_options(Engine engine = Engine::best) {
    ServerOptions options;
    options.threads = 2;
    options.engine = engine;
    return options;
  }

  std::uint16_t port() const { return port_; }
  Server& server() { return server_; }
  std::vector<std::string> errors() {
    const std::lock_guard lock(mutex_);
    return errors_;
  }
  // Waits until a reported message contains `part`.
  bool wait_for_error(std::string_view part, std::chrono::milliseconds timeout = 3s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      for (const std::string& message : errors()) {
        if (message.find(part) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  TestServer(Handler handler, ServerOptions options,
             std::function<std::string(Listener)> serve)
      : server_(
            std::move(handler), [this](std::string_view message) { log(message); }, options) {
    ListenResult result = server_.listen("127.0.0.1:0", Network::tcp4);
    if (!result.listener) throw std::runtime_error(result.error);
    port_ = result.listener->port();
    thread_ = std::thread([this, listener = std::move(*result.listener),
                           serve = std::move(serve)]() mutable {
      serve_result_ = serve(std::move(listener));
    });
  }

  void log(std::string_view message) {
    const std::lock_guard lock(mutex_);
    errors_.emplace_back(message);
  }

  // Declared before server_, and so destroyed after it, because the server's log callback uses
  // both the mutex and the list.
  std::mutex mutex_;
  std::vector<std::string> errors_;
  Server server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::string serve_result_;
};

struct Answer {
  int status = 0;
  std::string head;  // status line and fields, as sent
  std::multimap<std::string, std::string> fields;
  std::string body;
  bool complete = false;  // a whole answer was read

  std::string field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? "<none>" : found->second;
  }
};

class Client {
 public:
  explicit Client(std::uint16_t port, const char* ip = "127.0.0.1") {
    const bool v6 = std::string_view(ip).find(':') != std::string_view::npos;
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    // A server that never answers makes a read fail after five seconds instead of hanging the test
    // run.
    timeval timeout{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int one = 1;
    // Sends small pieces at once instead of letting the kernel hold them back to merge them, which
    // matters when a test splits a request.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int connected;
    if (v6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_port = htons(port);
      inet_pton(AF_INET6, ip, &address.sin6_addr);
      connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      inet_pton(AF_INET, ip, &address.sin_addr);
      connected = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (connected != 0) throw std::runtime_error("connect failed");
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  virtual ~Client() { ::close(fd_); }

  virtual bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
      // a closed connection into a false result instead of a SIGPIPE that would end the process.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // One answer, its body framed by Content-Length, chunked coding or the
  // end of the connection; no body for HEAD and bodiless statuses.
  Answer read_answer(bool head_request = false) {
    Answer answer;
    std::size_t end;
    while ((end = buffered_.find("\r\n\r\n")) == std::string::npos) {
      if (!receive()) return answer;
    }
    // Keeps the CRLF of the last line but not the blank line, so that each line in the loop below
    // ends the same way.
    answer.head = buffered_.substr(0, end + 2);
    buffered_.erase(0, end + 4);
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
    answer.status = std::stoi(answer.head.substr(9, 3));
    std::string_view lines = answer.head;
    lines.remove_prefix(lines.find("\r\n") + 2);
    while (!lines.empty()) {
      const std::size_t line_end = lines.find("\r\n");
      const std::string_view line = lines.substr(0, line_end);
      const std::size_t colon = line.find(": ");
      answer.fields.emplace(std::string(line.substr(0, colon)),
                            std::string(line.substr(colon + 2)));
      lines.remove_prefix(line_end + 2);
    }
    // Tested before the framing fields, since an answer to HEAD may state a Content-Length with no
    // body following. A 1xx answer also ends here, and the final one is left for another call.
    const bool bodiless =
        head_request || answer.status / 100 == 1 || answer.status == 204 || answer.status == 304;
    if (bodiless) {
      answer.complete = true;
    } else if (answer.field("Transfer-Encoding") == "chunked") {
      answer.complete = read_chunked(answer.body);
    } else if (answer.field("Content-Length") != "<none>") {
      const std::size_t length = std::stoul(answer.field("Content-Length"));
      while (buffered_.size() < length) {
        if (!receive()) {
          // The connection ended early: the caller gets the part that arrived, with complete still
          // false.
          answer.body = std::move(buffered_);
          buffered_.clear();
          return answer;
        }
      }
      answer.body = buffered_.substr(0, length);
      buffered_.erase(0, length);
      answer.complete = true;
    } else {
      while (receive()) {
      }
      answer.body = std::move(buffered_);
      buffered_.clear();
      answer.complete = true;
    }
    return answer;
  }

  // True when the server ends the connection (and sends nothing more) in time.
  bool closed_within(std::chrono::milliseconds timeout) {
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. A zero timeout
    // would mean waiting without limit. The new value stays on the socket for later reads.
    timeval tv{static_cast<time_t>(timeout.count() / 1000),
               static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, 0);
    // A reset counts as closed; running into the timeout or receiving a byte does not.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

  int fd() const { return fd_; }
  const std::string& unread() const { return buffered_; }

 protected:
  virtual bool receive() {
    char data[65536];
    const ssize_t n = ::recv(fd_, data, sizeof data, 0);
    if (n <= 0) return false;
    buffered_.append(data, static_cast<std::size_t>(n));
    return true;
  }
  void take(std::string_view bytes) { buffered_.append(bytes); }

 private:
  // Appends chunks to body until the one of size zero, and returns false if the connection ends
  // first. For "5\r\nhello\r\n" line_end is 1, so 1 + 2 + 5 + 2 = 10 bytes must be buffered, of
  // which five from index 3 are data. The closing "0\r\n\r\n" takes 5 by the same sum, which
  // presumes no trailer fields.
  bool read_chunked(std::string& body) {
    while (true) {
      std::size_t line_end;
      while ((line_end = buffered_.find("\r\n")) == std::string::npos) {
        if (!receive()) return false;
      }
      const std::size_t size = std::stoul(buffered_.substr(0, line_end), nullptr, 16);
      while (buffered_.size() < line_end + 2 + size + 2) {
        if (!receive()) return false;
      }
      body.append(buffered_, line_end + 2, size);
      buffered_.erase(0, line_end + 2 + size + 2);
      if (size == 0) return true;
    }
  }

  int fd_ = -1;
  std::string buffered_;
};

// The same client over TLS: the handshake is made on construction.
class TlsClient : public Client {
 public:
  // The base class connects first, so fd() is valid when the session is built on it. A failed
  // handshake does not throw but shows in handshaken(), so tests can expect one. On destruction
  // the session goes before the base closes the socket.
  explicit TlsClient(std::uint16_t port, larch::testing::TlsOptions options = {})
      : Client(port), session_(fd(), options) {
    handshaken_ = session_.handshake();
  }

  bool handshaken() const { return handshaken_; }
  larch::testing::TlsSession& session() { return session_; }
  bool send(std::string_view bytes) override { return session_.send(bytes); }

 protected:
  bool receive() override {
    char data[16384];
    const std::size_t n = session_.receive(data, sizeof data);
    if (n == 0) return false;
    take({data, n});
    return true;
  }

 private:
  larch::testing::TlsSession session_;
  bool handshaken_ = false;
};

}  // namespace larch::http::testing
