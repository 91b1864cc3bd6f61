#pragma once
// Plain loopback sockets and a byte-exact reader of HTTP/1.x answers, for the
// load programs that drive the real executable: connect from a chosen
// 127.0.0.0/8 address, send, and read answers framed by Content-Length,
// chunked coding or the end of the connection.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace larch::soak {

// A connected socket that closes itself; every wait on it is bounded.
class Connection {
 public:
  // Connects to 127.0.0.1:port, from `source` (an address in 127.0.0.0/8,
  // port chosen by the system) when not empty. Not open() on failure.
  Connection(int port, std::string_view source = "",
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int error() const { return error_; }  // errno of a failed connect

  bool send_all(std::string_view bytes);
  // Appends what arrives to the buffer; 0 at the end of the stream, -1 on an
  // error or time-out.
  long receive_some();
  // True when the peer has closed: reading gives the end of the stream
  // (bytes still in flight are read and dropped) within the time-out.
  bool closed_by_peer();
  // Ends the connection with a reset instead of an orderly close.
  void reset();
  void close();

  std::string& buffer() { return buffer_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string buffer_;
};

struct Answer {
  int status = 0;
  std::string version;                        // "HTTP/1.1"
  std::map<std::string, std::string> fields;  // names in lower case
  std::string body;                           // without chunked framing

  std::optional<std::string> field(const std::string& lower_name) const;
};

// Reads one answer from the connection; the body is absent for HEAD, 1xx,
// 204 and 304. nullopt when the connection ends or fails before a whole
// answer has come. Bytes after it stay in the connection's buffer.
std::optional<Answer> read_answer(Connection& connection, bool head_request = false);

std::string get(std::string_view target, std::string_view fields = "");

}  // namespace larch::soak
