#pragma once
// A real nginx on loopback for end-to-end tests: its own temporary prefix and
// configuration, started in the foreground and stopped by its pid. A test
// whose machine has no nginx fails with a message that says so. When the
// tests run as root the workers keep that user, so that they may reach the
// sockets the tests' programs made.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/site_process.h"

namespace larch::e2e {

inline constexpr const char* nginx_binary = "/usr/sbin/nginx";

class Nginx {
 public:
  // `http_block` is the inside of the configuration's http { } block.
  explicit Nginx(const std::string& http_block) {
    std::string pattern = (fs::temp_directory_path() / "larch-nginx-XXXXXX").string();
    prefix_ = ::mkdtemp(pattern.data());
    // The workers run as another user and must reach the prefix.
    ::chmod(prefix_.c_str(), 0755);
    const std::string p = prefix_.string();
    const std::string user = ::geteuid() == 0 ? "user root;\n" : "";
    write_file(prefix_ / "nginx.conf",
               user + "worker_processes 1;\ndaemon off;\npid " + p + "/nginx.pid;\nerror_log " + p +
                   "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
                   "  client_body_temp_path " +
                   p + "/body;\n  proxy_temp_path " + p + "/proxy;\n  fastcgi_temp_path " + p +
                   "/fastcgi;\n  uwsgi_temp_path " + p + "/uwsgi;\n  scgi_temp_path " + p +
                   "/scgi;\n" + http_block + "\n}\n");
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;
  ~Nginx() {
    stop();
    std::error_code ignored;
    fs::remove_all(prefix_, ignored);
  }

  static bool installed() { return ::access(nginx_binary, X_OK) == 0; }

  // Starts nginx and waits until the port accepts; false when it does not.
  bool start(int port) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string conf = (prefix_ / "nginx.conf").string();
      const std::string prefix = prefix_.string() + "/";
      const std::string errors = (prefix_ / "error.log").string();
      ::execl(nginx_binary, nginx_binary, "-c", conf.c_str(), "-p", prefix.c_str(), "-e",
              errors.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    const int fd = connect_loopback(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string error_log() const { return read_file(prefix_ / "error.log"); }
  // Where relative paths of the configuration (an `include`) start.
  const fs::path& prefix() const { return prefix_; }

 private:
  fs::path prefix_;
  pid_t pid_ = -1;
};

}  // namespace larch::e2e
