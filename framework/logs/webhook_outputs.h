#pragma once
// The chat outputs, each record POSTed as a JSON object to "webhookurl"
// from the output's own thread (background_output.h). "slack" sends
// {"text": <record>}; "jianliao" sends "authorName", "title", "text",
// "redirectUrl" and "imageUrl", the text being the record and the others
// its configuration's values. The URL must be https, whose certificate is
// verified, or plain http to a loopback host; an answer other than 2xx is a
// failure. Failure lines never show the URL, which may carry a token.

#include <memory>
#include <string>
#include <string_view>

#include "framework/logs/background_output.h"
#include "framework/logs/curl_transfer.h"

namespace larch::logs {

struct SlackConfig {
  std::string webhookurl;
  int level = 7;
  std::string formatter;

  // The JSON errors, the formatter, "slack: webhookurl is empty", and the
  // URL errors: "slack: webhookurl is not a URL", "slack: webhookurl must be
  // https (plain http only to a loopback host)".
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

  // As for "slack", with "jianliao" in the messages.
  static JianliaoConfig parse(std::string_view json);
};

std::unique_ptr<BackgroundOutput> make_slack_output(SlackConfig config,
                                                    TransferOptions options = {});
std::unique_ptr<BackgroundOutput> make_jianliao_output(JianliaoConfig config,
                                                       TransferOptions options = {});

}  // namespace larch::logs
