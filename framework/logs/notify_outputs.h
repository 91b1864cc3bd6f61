#pragma once
// The mail and chat outputs "smtp", "slack" and "jianliao". Their output
// configurations are decoded and checked now; sending is not built yet, so
// their writes deliver nothing and report no failure.

#include <string>
#include <string_view>
#include <vector>

#include "framework/logs/output.h"

namespace larch::logs {

struct SmtpConfig {
  std::string host;  // host:port of the mail server
  std::string username;
  std::string password;
  std::string fromAddress;
  std::vector<std::string> sendTos;
  std::string subject;
  int level = 7;
  std::string formatter;

  // The JSON errors, the formatter, "smtp: host is empty".
  static SmtpConfig parse(std::string_view json);
};

struct SlackConfig {
  std::string webhookurl;
  int level = 7;
  std::string formatter;

  // The JSON errors, the formatter, "slack: webhookurl is empty".
  static SlackConfig parse(std::string_view json);
};

struct JianliaoConfig {
  std::string webhookurl;
  std::string authorname;
  std::string title;
  std::string redirecturl;
  std::string imageurl;
  int level = 7;
  std::string formatter;

  // The JSON errors, the formatter, "jianliao: webhookurl is empty".
  static JianliaoConfig parse(std::string_view json);
};

// Accepts records and delivers none (see above).
class UndeliveredOutput final : public Output {
 public:
  using Output::Output;
  std::optional<std::string> write(const Record&) override { return std::nullopt; }
};

}  // namespace larch::logs
