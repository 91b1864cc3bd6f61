#pragma once
// The web server's side of FastCGI for tests: records written byte by byte
// here (not with the codec under test), a client over a connected socket
// that collects each request's STDOUT and END_REQUEST by id, and the CGI
// head of an answer split into its parts. Every wait is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larch::testing {

using FcgiParams = std::vector<std::pair<std::string, std::string>>;

namespace fcgi {
inline constexpr std::uint8_t begin_request = 1, abort_request = 2, end_request = 3, params = 4,
                              stdin_stream = 5, stdout_stream = 6, data = 8, get_values = 9,
                              get_values_result = 10, unknown_type = 11;
}  // namespace fcgi

inline std::string fcgi_record(std::uint8_t type, std::uint16_t id, std::string_view content,
                               std::uint8_t padding = 0, std::uint8_t version = 1) {
  std::string record;
  record.push_back(static_cast<char>(version));
  record.push_back(static_cast<char>(type));
  record.push_back(static_cast<char>(id >> 8));
  record.push_back(static_cast<char>(id & 0xFF));
  record.push_back(static_cast<char>(content.size() >> 8));
  record.push_back(static_cast<char>(content.size() & 0xFF));
  record.push_back(static_cast<char>(padding));
  record.push_back('\0');
  record.append(content);
  record.append(padding, 'p');
  return record;
}

inline void fcgi_append_length(std::string& out, std::size_t length, bool long_form) {
  if (!long_form && length < 128) {
    out.push_back(static_cast<char>(length));
    return;
  }
  out.push_back(static_cast<char>(0x80 | ((length >> 24) & 0x7F)));
  out.push_back(static_cast<char>((length >> 16) & 0xFF));
  out.push_back(static_cast<char>((length >> 8) & 0xFF));
  out.push_back(static_cast<char>(length & 0xFF));
}

// One name-value pair; `long_form` writes even short lengths in four bytes.
inline std::string fcgi_pair(std::string_view name, std::string_view value,
                             bool long_form = false) {
  std::string pair;
  fcgi_append_length(pair, name.size(), long_form);
  fcgi_append_length(pair, value.size(), long_form);
  pair.append(name).append(value);
  return pair;
}

inline std::string fcgi_begin(std::uint16_t id, bool keep_connection = true,
                              std::uint16_t role = 1) {
  const char body[8] = {static_cast<char>(role >> 8), static_cast<char>(role & 0xFF),
                        static_cast<char>(keep_connection ? 1 : 0), 0, 0, 0, 0, 0};
  return fcgi_record(fcgi::begin_request, id, {body, sizeof body});
}

// A stream (PARAMS, STDIN) in records of at most `piece` bytes, then its end.
inline std::string fcgi_stream(std::uint8_t type, std::uint16_t id, std::string_view bytes,
                               std::size_t piece = 65535) {
  std::string records;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    records += fcgi_record(type, id, bytes.substr(at, piece));
  }
  return records + fcgi_record(type, id, {});
}

inline std::string fcgi_params(const FcgiParams& params) {
  std::string pairs;
  for (const auto& [name, value] : params) pairs += fcgi_pair(name, value);
  return pairs;
}

// A whole request: BEGIN_REQUEST, its PARAMS, its STDIN.
inline std::string fcgi_request(std::uint16_t id, const FcgiParams& params,
                                std::string_view body = {}, bool keep_connection = true) {
  return fcgi_begin(id, keep_connection) + fcgi_stream(fcgi::params, id, fcgi_params(params)) +
         fcgi_stream(fcgi::stdin_stream, id, body);
}

// The parameters nginx sends for a request, with its usual fastcgi_params.
inline FcgiParams nginx_params(std::string method, std::string uri, FcgiParams fields = {},
                               std::string body_length = "") {
  const std::size_t mark = uri.find('?');
  FcgiParams params = {
      {"QUERY_STRING", mark == std::string::npos ? "" : uri.substr(mark + 1)},
      {"REQUEST_METHOD", method},
      {"CONTENT_TYPE", ""},
      {"CONTENT_LENGTH", body_length},
      {"SCRIPT_NAME", uri.substr(0, mark)},
      {"REQUEST_URI", uri},
      {"DOCUMENT_URI", uri.substr(0, mark)},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"REMOTE_PORT", "41000"},
      {"SERVER_ADDR", "127.0.0.1"},
      {"SERVER_PORT", "80"},
      {"SERVER_NAME", "localhost"},
      {"HTTP_HOST", "localhost"},
  };
  for (auto& field : fields) params.push_back(std::move(field));
  return params;
}

struct FcgiRecord {
  std::uint8_t type = 0;
  std::uint16_t id = 0;
  std::string content;
};

// The whole records at the front of `bytes`, which loses them.
inline std::vector<FcgiRecord> take_records(std::string& bytes) {
  std::vector<FcgiRecord> records;
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const std::size_t length = (byte(4) << 8) | byte(5);
    const std::size_t total = 8 + length + byte(6);
    if (bytes.size() - at < total) break;
    records.push_back({byte(1), static_cast<std::uint16_t>((byte(2) << 8) | byte(3)),
                       bytes.substr(at + 8, length)});
    at += total;
  }
  bytes.erase(0, at);
  return records;
}

// The pairs of a GET_VALUES_RESULT, with one-byte lengths.
inline std::map<std::string, std::string> fcgi_short_pairs(std::string_view content) {
  std::map<std::string, std::string> pairs;
  while (content.size() >= 2) {
    const std::size_t name = static_cast<unsigned char>(content[0]);
    const std::size_t value = static_cast<unsigned char>(content[1]);
    pairs[std::string(content.substr(2, name))] = std::string(content.substr(2 + name, value));
    content.remove_prefix(std::min(content.size(), 2 + name + value));
  }
  return pairs;
}

// One request's answer: its STDOUT, and its END_REQUEST once that came.
struct FcgiAnswer {
  std::string out;
  bool ended = false;
  std::uint32_t app_status = 0;
  int protocol_status = -1;
  std::size_t stdout_records = 0;  // with content

  // "Status: 200 OK", the field lines, the body.
  std::string status_line() const { return out.substr(0, out.find("\r\n")); }
  std::string head() const { return out.substr(0, out.find("\r\n\r\n") + 2); }
  std::string body() const {
    const std::size_t end = out.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : out.substr(end + 4);
  }
  // The value of the first field of that name; nullopt when absent.
  std::optional<std::string> field(std::string_view name) const {
    const std::string text = head();
    const std::string needle = "\r\n" + std::string(name) + ": ";
    std::size_t at = text.find(needle);
    if (at == std::string::npos) return std::nullopt;
    at += needle.size();
    return text.substr(at, text.find("\r\n", at) - at);
  }
};

class FcgiClient {
 public:
  explicit FcgiClient(int fd) : fd_(fd) {
    if (fd_ < 0) throw std::runtime_error("fastcgi client: not connected");
  }
  static FcgiClient tcp(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return FcgiClient(connect_retrying(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  }
  static FcgiClient unix_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return FcgiClient(connect_retrying(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  }
  FcgiClient(FcgiClient&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)),
        unread_(std::move(other.unread_)),
        answers_(std::move(other.answers_)),
        others_(std::move(other.others_)),
        end_order_(std::move(other.end_order_)),
        closed_(other.closed_) {}
  FcgiClient(const FcgiClient&) = delete;
  FcgiClient& operator=(const FcgiClient&) = delete;
  ~FcgiClient() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void shut_down_sending() { ::shutdown(fd_, SHUT_WR); }

  // The answer of `id` once its END_REQUEST came, or what came of it when
  // the connection ended or `limit` passed first.
  FcgiAnswer answer(std::uint16_t id, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!answers_[id].ended && !closed_ && receive(until)) {
    }
    FcgiAnswer answer = std::move(answers_[id]);
    answers_.erase(id);
    return answer;
  }
  // The next management record (id 0) or record of another type, if one
  // comes within `limit`.
  std::optional<FcgiRecord> other_record(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (others_.empty() && !closed_ && receive(until)) {
    }
    if (others_.empty()) return std::nullopt;
    FcgiRecord record = std::move(others_.front());
    others_.erase(others_.begin());
    return record;
  }
  // True when the peer ends the connection within `limit`, reading (and
  // keeping) what it still sends.
  bool closed_within(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!closed_ && receive(until)) {
    }
    return closed_;
  }
  // Which ids' END_REQUESTs came, in order.
  const std::vector<std::uint16_t>& end_order() const { return end_order_; }

 private:
  static int connect_retrying(int fd, const sockaddr* address, socklen_t size) {
    // The program listens only once its start-up is done.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::connect(fd, address, size) != 0) {
      if ((errno != ECONNREFUSED && errno != ENOENT) ||
          std::chrono::steady_clock::now() >= give_up) {
        ::close(fd);
        return -1;
      }
      ::usleep(10'000);
    }
    return fd;
  }

  // Reads once, by `until`; false when nothing more can come in time.
  bool receive(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    char data[65536];
    const ssize_t n = ::recv(fd_, data, sizeof data, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    unread_.append(data, static_cast<std::size_t>(n));
    for (FcgiRecord& record : take_records(unread_)) {
      if (record.type == fcgi::stdout_stream && record.id != 0) {
        FcgiAnswer& answer = answers_[record.id];
        answer.out += record.content;
        if (!record.content.empty()) ++answer.stdout_records;
      } else if (record.type == fcgi::end_request && record.id != 0 &&
                 record.content.size() == 8) {
        FcgiAnswer& answer = answers_[record.id];
        const auto byte = [&](std::size_t i) {
          return static_cast<unsigned char>(record.content[i]);
        };
        answer.ended = true;
        answer.app_status = (std::uint32_t{byte(0)} << 24) | (byte(1) << 16) | (byte(2) << 8) |
                            byte(3);
        answer.protocol_status = byte(4);
        end_order_.push_back(record.id);
      } else {
        others_.push_back(std::move(record));
      }
    }
    return true;
  }

  int fd_ = -1;
  std::string unread_;
  std::map<std::uint16_t, FcgiAnswer> answers_;
  std::vector<FcgiRecord> others_;
  std::vector<std::uint16_t> end_order_;
  bool closed_ = false;
};

}  // namespace larch::testing
