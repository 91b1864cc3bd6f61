#include "tests/soak/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <utility>

namespace larch::soak {
namespace {

sockaddr_in loopback(std::string_view address, int port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, std::string(address).c_str(), &out.sin_addr);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Makes sure the buffer holds at least `size` bytes; false when the stream
// ends first.
bool fill(Connection& connection, std::size_t size) {
  while (connection.buffer().size() < size) {
    if (connection.receive_some() <= 0) return false;
  }
  return true;
}

// The position just after the next CRLF at or after `from`, reading more as
// needed; npos when the stream ends first.
std::size_t line_end(Connection& connection, std::size_t from) {
  while (true) {
    const std::size_t at = connection.buffer().find("\r\n", from);
    if (at != std::string::npos) return at + 2;
    if (connection.receive_some() <= 0) return std::string::npos;
  }
}

bool parse_head(std::string_view head, Answer& answer) {
  const std::size_t first_end = head.find("\r\n");
  std::string_view status_line = head.substr(0, first_end);
  const std::size_t blank = status_line.find(' ');
  if (blank == std::string_view::npos || status_line.size() < blank + 4) return false;
  answer.version = std::string(status_line.substr(0, blank));
  const char* digits = status_line.data() + blank + 1;
  if (std::from_chars(digits, digits + 3, answer.status).ec != std::errc()) return false;
  std::size_t at = first_end + 2;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    std::string_view line = head.substr(at, end - at);
    at = end + 2;
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    answer.fields[lower(line.substr(0, colon))] = std::string(value);
  }
  return true;
}

bool read_chunked(Connection& connection, std::size_t at, std::string& body) {
  std::string& buffer = connection.buffer();
  while (true) {
    const std::size_t end = line_end(connection, at);
    if (end == std::string::npos) return false;
    std::size_t size = 0;
    const auto parsed = std::from_chars(buffer.data() + at, buffer.data() + end - 2, size, 16);
    if (parsed.ec != std::errc()) return false;
    at = end;
    if (size == 0) {
      // Trailer fields up to the empty line.
      while (true) {
        const std::size_t trailer_end = line_end(connection, at);
        if (trailer_end == std::string::npos) return false;
        const bool last = trailer_end == at + 2;
        at = trailer_end;
        if (last) break;
      }
      buffer.erase(0, at);
      return true;
    }
    if (!fill(connection, at + size + 2)) return false;
    body.append(buffer, at, size);
    at += size + 2;
  }
}

}  // namespace

Connection::Connection(int port, std::string_view source, std::chrono::milliseconds timeout) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  timeval limit{};
  limit.tv_sec = timeout.count() / 1000;
  limit.tv_usec = (timeout.count() % 1000) * 1000;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (!source.empty()) {
    // Many connections to one port need source ports from more than one
    // address.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    sockaddr_in from = loopback(source, 0);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      error_ = errno;
      close();
      return;
    }
  }
  sockaddr_in to = loopback("127.0.0.1", port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    error_ = errno;
    close();
  }
}

Connection::Connection(Connection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), buffer_(std::move(other.buffer_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

Connection::~Connection() { close(); }

bool Connection::send_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long Connection::receive_some() {
  char chunk[16384];
  while (true) {
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool Connection::closed_by_peer() {
  while (true) {
    buffer_.clear();
    const long n = receive_some();
    if (n == 0) return true;
    // A reset after the answer also ends the connection.
    if (n < 0) return errno == ECONNRESET;
  }
}

void Connection::reset() {
  if (fd_ < 0) return;
  linger hard{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close();
}

void Connection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> Answer::field(const std::string& lower_name) const {
  auto it = fields.find(lower_name);
  if (it == fields.end()) return std::nullopt;
  return it->second;
}

std::optional<Answer> read_answer(Connection& connection, bool head_request) {
  std::string& buffer = connection.buffer();
  std::size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (connection.receive_some() <= 0) return std::nullopt;
  }
  head_end += 4;
  Answer answer;
  if (!parse_head(std::string_view(buffer).substr(0, head_end), answer)) return std::nullopt;
  const bool no_body = head_request || answer.status / 100 == 1 || answer.status == 204 ||
                       answer.status == 304;
  if (no_body) {
    buffer.erase(0, head_end);
    return answer;
  }
  if (answer.field("transfer-encoding") == "chunked") {
    if (!read_chunked(connection, head_end, answer.body)) return std::nullopt;
    return answer;
  }
  if (auto length = answer.field("content-length")) {
    std::size_t size = 0;
    if (std::from_chars(length->data(), length->data() + length->size(), size).ec !=
        std::errc()) {
      return std::nullopt;
    }
    if (!fill(connection, head_end + size)) return std::nullopt;
    answer.body = buffer.substr(head_end, size);
    buffer.erase(0, head_end + size);
    return answer;
  }
  // Delimited by the end of the connection.
  long n;
  while ((n = connection.receive_some()) > 0) {
  }
  if (n < 0) return std::nullopt;
  answer.body = buffer.substr(head_end);
  buffer.clear();
  return answer;
}

std::string get(std::string_view target, std::string_view fields) {
  std::string text = "GET ";
  text.append(target).append(" HTTP/1.1\r\nHost: localhost\r\n").append(fields).append("\r\n");
  return text;
}

}  // namespace larch::soak
