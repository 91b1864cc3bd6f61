#pragma once
// A real ACME certificate authority for tests: pebble, with
// pebble-challtestsrv as its DNS server, which answers every name with
// 127.0.0.1. Both run on free loopback ports from a temporary folder, pebble
// with a TLS certificate that the test makes, and both are stopped by their
// pids. Validations go to the ports that the test gives: those of its own
// in-process server.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"

extern char** environ;

namespace larch::testing {

struct PebbleOptions {
  std::uint16_t http_port = 0;  // where pebble validates http-01
  std::uint16_t tls_port = 0;   // where pebble validates tls-alpn-01
  std::optional<int> validity_seconds = std::nullopt;  // of the certificates it issues
  int nonce_reject_percent = 0;  // of the good nonces it refuses as bad
};

class Pebble {
 public:
  explicit Pebble(const PebbleOptions& options) {
    for (const char* program : {"pebble", "pebble-challtestsrv"}) {
      if (!on_path(program)) {
        throw std::runtime_error(std::string(program) +
                                 " is not installed: scripts/install-deps.sh installs it");
      }
    }
    const Credentials authority = make_authority("larch test authority for pebble");
    authority.save(folder_.path(), "authority");
    issue_certificate(authority, "localhost").save(folder_.path(), "pebble");
    acme_port_ = free_port();
    dns_port_ = free_port();
    const std::uint16_t dns_management_port = free_port();

    std::ostringstream config;
    config << R"({"pebble": {"listenAddress": "127.0.0.1:)" << acme_port_
           << R"(", "managementListenAddress": "", "certificate": "pebble.crt",)"
           << R"( "privateKey": "pebble.key", "httpPort": )" << options.http_port
           << R"(, "tlsPort": )" << options.tls_port
           << R"(, "ocspResponderURL": "", "externalAccountBindingRequired": false)";
    if (options.validity_seconds) {
      config << R"(, "certificateValidityPeriod": )" << *options.validity_seconds;
    }
    config << "}}\n";
    std::ofstream(folder_.path() / "pebble.json") << config.str();

    const std::string dns = "127.0.0.1:" + std::to_string(dns_port_);
    dns_pid_ = start("challtestsrv.log", {"pebble-challtestsrv", "-dns01", dns, "-http01", "",
                                          "-https01", "", "-tlsalpn01", "", "-defaultIPv6", "",
                                          "-management",
                                          "127.0.0.1:" + std::to_string(dns_management_port)},
                     {});
    wait_until_listening(dns_management_port, "pebble-challtestsrv", "challtestsrv.log");
    pebble_pid_ = start("pebble.log", {"pebble", "-config", "pebble.json", "-dnsserver", dns},
                        {"PEBBLE_VA_NOSLEEP=1", "PEBBLE_AUTHZREUSE=0",
                         "PEBBLE_WFE_NONCEREJECT=" + std::to_string(options.nonce_reject_percent)});
    wait_until_listening(acme_port_, "pebble", "pebble.log");
  }
  Pebble(const Pebble&) = delete;
  Pebble& operator=(const Pebble&) = delete;
  ~Pebble() {
    stop(pebble_pid_);
    stop(dns_pid_);
  }

  std::string directory_url() const {
    return "https://127.0.0.1:" + std::to_string(acme_port_) + "/dir";
  }
  // The authority of pebble's own TLS certificate.
  std::string ca_file() const { return (folder_.path() / "authority.crt").string(); }
  std::uint16_t port() const { return acme_port_; }
  std::string log() const {
    std::ifstream in(folder_.path() / "pebble.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // How often pebble's log holds the text: "Added order " once per order made.
  int count(const std::string& part) const {
    const std::string text = log();
    int count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
      ++count;
    }
    return count;
  }
  // Ends pebble early, as an authority that goes away.
  void stop_authority() { stop(pebble_pid_); }

 private:
  static bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
      if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
  }

  pid_t start(const std::string& log_name, const std::vector<std::string>& arguments,
              const std::vector<std::string>& extra_environment) {
    std::vector<std::string> environment = extra_environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      environment.emplace_back(*variable);
    }
    const std::string log_path = (folder_.path() / log_name).string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(folder_.path().c_str()) != 0) std::_Exit(127);
      const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
      envp.push_back(nullptr);
      ::execvpe(argv[0], argv.data(), envp.data());
      std::_Exit(127);
    }
    return pid;
  }

  void wait_until_listening(std::uint16_t port, const std::string& name,
                            const std::string& log_name) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      if (accepts_connections(port)) return;
    }
    std::ifstream in(folder_.path() / log_name);
    std::ostringstream text;
    text << in.rdbuf();
    throw std::runtime_error(name + " did not start listening on port " + std::to_string(port) +
                             ":\n" + text.str());
  }

  static void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return;
      }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
  }

  TempDir folder_;
  std::uint16_t acme_port_ = 0;
  std::uint16_t dns_port_ = 0;
  pid_t dns_pid_ = -1;
  pid_t pebble_pid_ = -1;
};

}  // namespace larch::testing
