#pragma once
// A real peer that a test starts on loopback: a helper program that listens
// on a free port and prints the port as its first line of standard output.
// Its standard error goes to a file, shown when it fails to start; it is
// ended by its pid. Every wait is bounded.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace larch::testing {

// Debian's interpreter, the one that python3-aiosmtpd installs for.
inline constexpr const char* system_python = "/usr/bin/python3";

// A test script of tests/support, by file name.
inline std::string support_script(const std::string& name) {
  return std::string(LARCH_SOURCE_DIR) + "/tests/support/" + name;
}

class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& command,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    char pattern[] = "/tmp/larch-peer-XXXXXX";
    error_path_ = ::mkdtemp(pattern);
    error_path_ /= "stderr.txt";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int err = ::open(error_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      std::vector<char*> argv;
      for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      std::_Exit(127);
    }
    ::close(out[1]);
    port_ = read_port(out[0], limit);
    ::close(out[0]);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(error_path_.parent_path(), ignored);
  }

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  // Why the peer did not start, for the test's failure message.
  std::string failure() const {
    std::ifstream in(error_path_);
    std::stringstream text;
    text << in.rdbuf();
    return "the peer printed no port; its standard error:\n" + text.str();
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

 private:
  static int read_port(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd watch{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&watch, 1, static_cast<int>(left.count())) != 1) return 0;
      char buffer[64];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return 0;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    return std::atoi(line.c_str());
  }

  std::filesystem::path error_path_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// The finished lines of a file that a peer appends to, once it holds
// `count` of them or `limit` has passed (then fewer).
inline std::vector<std::string> wait_for_lines(const std::filesystem::path& file, std::size_t count,
                                               std::chrono::milliseconds limit) {
  std::vector<std::string> lines;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    lines.clear();
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    if (lines.size() >= count || std::chrono::steady_clock::now() >= until) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace larch::testing
