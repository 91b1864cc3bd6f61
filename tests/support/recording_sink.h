#pragma once
// A recording peer of tests/support (smtp_sink.py, webhook_sink.py) run by
// Debian's Python on a free loopback port: each thing it receives becomes
// one JSON line of a file in a temporary folder of its own.

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/peer_process.h"

namespace larch::testing {

class RecordingSink {
 public:
  explicit RecordingSink(const std::string& script, const std::vector<std::string>& options = {})
      : dir_(make_dir()), process_(command(script, options)) {}
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;
  ~RecordingSink() {
    process_.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  bool started() const { return process_.started(); }
  std::string failure() const {
    return process_.failure() + "(python3-aiosmtpd and python3 come from scripts/install-deps.sh)";
  }
  int port() const { return process_.port(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

  // What it recorded, once there are `count` records or `limit` has passed.
  std::vector<nlohmann::json> records(std::size_t count,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::vector<nlohmann::json> records;
    for (const auto& line : wait_for_lines(dir_ / "records.jsonl", count, limit)) {
      records.push_back(nlohmann::json::parse(line));
    }
    return records;
  }

 private:
  static std::filesystem::path make_dir() {
    char pattern[] = "/tmp/larch-sink-XXXXXX";
    return ::mkdtemp(pattern);
  }
  std::vector<std::string> command(const std::string& script,
                                   const std::vector<std::string>& options) const {
    std::vector<std::string> command{system_python, support_script(script),
                                     (dir_ / "records.jsonl").string()};
    command.insert(command.end(), options.begin(), options.end());
    return command;
  }

  std::filesystem::path dir_;
  PeerProcess process_;
};

}  // namespace larch::testing
