#pragma once
// The real executable in a deployment folder of its own: a fresh temporary
// directory with conf/app.conf and the views, the program started there with
// its standard output and standard error in files. Raw HTTP over loopback.
// Every wait is bounded; the process is ended by its pid.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/loopback_port.h"

namespace larch::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using larch::testing::free_port;

// A socket listening on 127.0.0.1:port, which keeps the port from the
// program, or -1. SO_REUSEADDR only lets it bind beside the port's
// reservation; without SO_REUSEPORT no one else can listen there.
inline int occupy(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(fd, 1) == 0) {
    return fd;
  }
  ::close(fd);
  return -1;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the file, with the folders it needs, in place of any earlier one.
inline void write_file(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

class Deployment {
 public:
  explicit Deployment(const std::string& app_conf) {
    std::string pattern = (fs::temp_directory_path() / "larch-e2e-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    fs::create_directories(dir_ / "conf");
    std::ofstream(dir_ / "conf" / "app.conf") << app_conf;
    fs::copy(fs::path(LARCH_SOURCE_DIR) / "views", dir_ / "views");
  }
  Deployment(const Deployment&) = delete;
  Deployment& operator=(const Deployment&) = delete;
  ~Deployment() {
    stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // How the program is started; the defaults start it by its full path,
  // with the folder as working directory and the inherited environment.
  struct Launch {
    fs::path program = LARCH_SITE_BINARY;
    std::optional<std::string> start_path;  // argument 0; the program path when absent
    std::optional<fs::path> working_directory;
    // Variables to set, or to remove when the value is absent.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::vector<std::string> arguments;  // after argument 0
    // Descriptors of the test's to put in place of standard input and
    // output; standard output goes to stdout.txt when none is given.
    std::optional<int> standard_input;
    std::optional<int> standard_output;
  };

  void start() { start(Launch()); }
  void start(const Launch& launch) {
    const std::string out_path = (dir_ / "stdout.txt").string();
    const std::string err_path = (dir_ / "stderr.txt").string();
    const std::string program = launch.program.string();
    const std::string start_path = launch.start_path.value_or(program);
    const fs::path working = launch.working_directory.value_or(dir_);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(working.c_str()) != 0) std::_Exit(127);
      for (const auto& [name, value] : launch.environment) {
        if (value) {
          ::setenv(name.c_str(), value->c_str(), 1);
        } else {
          ::unsetenv(name.c_str());
        }
      }
      int out = launch.standard_output.value_or(
          ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
      int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (launch.standard_input) ::dup2(*launch.standard_input, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(start_path.c_str())};
      for (const std::string& argument : launch.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      std::_Exit(127);
    }
  }

  // Waits until standard output holds the text; false after the time-out
  // or when the process ended first.
  bool wait_for_output(std::string_view text, std::chrono::milliseconds limit = 5s) {
    for (auto until = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
      if (stdout_text().find(text) != std::string::npos) return true;
      if (exited()) return stdout_text().find(text) != std::string::npos;
    }
    return false;
  }

  // The exit status, or -(signal), once the process ended within the limit.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit = 5s) {
    for (auto until = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
      if (exited()) return status_;
    }
    return std::nullopt;
  }

  void signal(int number) {
    if (pid_ > 0 && !status_) ::kill(pid_, number);
  }

  void stop() {
    if (pid_ <= 0 || exited()) return;
    ::kill(pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
  }

  pid_t pid() const { return pid_; }
  const fs::path& dir() const { return dir_; }
  std::string stdout_text() const { return read_file(dir_ / "stdout.txt"); }
  std::string stderr_text() const { return read_file(dir_ / "stderr.txt"); }

 private:
  bool exited() {
    if (status_) return true;
    int raw = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    return true;
  }

  fs::path dir_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A socket connected to 127.0.0.1:port, or -1. The program writes its
// "Running on" line just before it listens, so a refusal is retried for a
// short while.
inline int connect_loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto give_up = std::chrono::steady_clock::now() + 2s;
  while (true) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    const bool refused = errno == ECONNREFUSED;
    ::close(fd);
    if (!refused || std::chrono::steady_clock::now() >= give_up) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

// Sends the bytes to 127.0.0.1:port and reads until the peer closes the
// connection (the requests ask for "Connection: close") or 5 seconds pass.
inline std::string round_trip(int port, std::string_view bytes) {
  std::string answer;
  const int fd = connect_loopback(port);
  if (fd < 0) return answer;
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  }
  ::close(fd);
  return answer;
}

// The answer split into its head (up to the empty line) and body.
struct Answer {
  std::string head;
  std::string body;

  explicit Answer(const std::string& raw) {
    std::size_t end = raw.find("\r\n\r\n");
    head = raw.substr(0, end == std::string::npos ? raw.size() : end + 2);
    body = end == std::string::npos ? std::string() : raw.substr(end + 4);
  }
  std::string status_line() const { return head.substr(0, head.find("\r\n")); }
  // The value of the first field of that name, as sent; nullopt when absent.
  std::optional<std::string> field(std::string_view name) const {
    std::string needle = "\r\n" + std::string(name) + ": ";
    std::size_t at = head.find(needle);
    if (at == std::string::npos) return std::nullopt;
    at += needle.size();
    return head.substr(at, head.find("\r\n", at) - at);
  }
};

inline std::string request(std::string_view method, std::string_view target,
                           std::string_view fields = "", std::string_view body = "") {
  std::string text(method);
  text.append(" ").append(target).append(" HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n");
  text.append(fields);
  if (!body.empty()) text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  text.append("\r\n").append(body);
  return text;
}

}  // namespace larch::e2e
