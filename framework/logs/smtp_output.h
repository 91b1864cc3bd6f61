#pragma once
// The "smtp" output: each record as a mail from "fromAddress" to every
// address of "sendTos", through the server at "host" (host:port), with
// "subject", or the record's first line when that is empty (mail_message.h).
// STARTTLS is used whenever the server offers it, and its certificate is
// verified. With a "username" the output logs in with "password"; it then
// insists on TLS unless the server is on a loopback address, so the
// password never crosses a network in the clear. Sending happens on the
// output's own thread (background_output.h).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/logs/background_output.h"
#include "framework/logs/curl_transfer.h"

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

  // The JSON errors, the formatter, "smtp: host is empty", and
  // "smtp: <key> holds a line break" for "fromAddress", "sendTos" and "subject".
  static SmtpConfig parse(std::string_view json);
};

std::unique_ptr<BackgroundOutput> make_smtp_output(SmtpConfig config, TransferOptions options = {});

}  // namespace larch::logs
