#pragma once
// The "conn" output: each record as a line (time header, base text, line
// feed) sent over a socket. "net" is one of tcp, tcp4, tcp6, udp, udp4,
// udp6 (with "addr" as host:port), unix or unixgram (with "addr" as a
// socket path). The connection is made at the first record, not at start.
//
// "reconnectOnMsg": a fresh connection for every record, closed after it.
// "reconnect": when the connection turns out to be broken (the peer closed
// it, or a send fails), it is made again at once and the record sent on the
// new one. Without it that record fails (reported on standard error) and the
// next record makes a new connection.

#include <mutex>
#include <string>
#include <string_view>

#include "framework/core/file_descriptor.h"
#include "framework/logs/output.h"

namespace larch::logs {

struct ConnConfig {
  std::string net;
  std::string addr;
  bool reconnect = false;
  bool reconnectOnMsg = false;
  int level = 7;
  std::string formatter;

  // The JSON errors, the formatter, "conn: unknown net \"x\"" and
  // "conn: addr is empty".
  static ConnConfig parse(std::string_view json);
};

class ConnOutput final : public Output {
 public:
  explicit ConnOutput(ConnConfig config);
  ~ConnOutput() override;
  std::optional<std::string> write(const Record& record) override;
  void close() override;

 private:
  std::optional<std::string> connect();
  std::optional<std::string> send(std::string_view line);
  bool broken() const;
  void disconnect();

  ConnConfig config_;
  int socket_type_;
  std::mutex lock_;
  core::FileDescriptor fd_;
  bool closed_ = false;
};

}  // namespace larch::logs
