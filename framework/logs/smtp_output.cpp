#include "framework/logs/smtp_output.h"

#include <algorithm>

#include "framework/logs/host_port.h"
#include "framework/logs/mail_message.h"
#include "framework/logs/output_config.h"

namespace larch::logs {
namespace {

// The message that libcurl reads as the mail's content.
struct Upload {
  std::string_view rest;

  static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto& upload = *static_cast<Upload*>(self);
    const std::size_t n = std::min(size * count, upload.rest.size());
    upload.rest.copy(buffer, n);
    upload.rest.remove_prefix(n);
    return n;
  }
};

bool tls_required(const SmtpConfig& config) {
  if (config.username.empty()) return false;
  const auto host_port = split_host_port(config.host);
  return !is_loopback_host(host_port ? host_port->host : std::string_view(config.host));
}

class SmtpSender {
 public:
  SmtpSender(SmtpConfig config, TransferOptions options)
      : config_(std::move(config)), transfer_(std::move(options)) {
    for (const auto& to : config_.sendTos) recipients_.append(envelope_address(to));
  }

  std::optional<std::string> send(const QueuedRecord& record, std::stop_token stop) {
    const std::string message = mail_message({record.time, config_.fromAddress, config_.sendTos,
                                              mail_subject(config_.subject, record.base_text())},
                                             record.line + '\n');
    Upload upload{message};
    const std::string url = "smtp://" + config_.host;
    const std::string from = envelope_address(config_.fromAddress);
    CURL* curl = transfer_.prepare("smtp");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     tls_required(config_) ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    if (!config_.username.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, config_.username.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, config_.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients_.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Upload::read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    return transfer_.perform(stop);
  }

 private:
  SmtpConfig config_;
  CurlTransfer transfer_;
  CurlList recipients_;
};

void refuse_line_break(std::string_view key, std::string_view text) {
  if (has_line_break(text)) throw ConfigError("smtp: " + std::string(key) + " holds a line break");
}

}  // namespace

SmtpConfig SmtpConfig::parse(std::string_view json) {
  SmtpConfig config;
  const ConfigField fields[] = {
      {"host", &config.host},         {"username", &config.username},
      {"password", &config.password}, {"fromAddress", &config.fromAddress},
      {"sendTos", &config.sendTos},   {"subject", &config.subject},
      {"level", &config.level},       {"formatter", &config.formatter}};
  decode_output_config(json, fields);
  check_formatter(config.formatter);
  if (config.host.empty()) throw ConfigError("smtp: host is empty");
  refuse_line_break("fromAddress", config.fromAddress);
  for (const auto& to : config.sendTos) refuse_line_break("sendTos", to);
  refuse_line_break("subject", config.subject);
  return config;
}

std::unique_ptr<BackgroundOutput> make_smtp_output(SmtpConfig config, TransferOptions options) {
  const int level = config.level;
  auto sender = std::make_shared<SmtpSender>(std::move(config), std::move(options));
  return std::make_unique<BackgroundOutput>(
      "smtp", level, [sender](const QueuedRecord& record, std::stop_token stop) {
        return sender->send(record, std::move(stop));
      });
}

}  // namespace larch::logs
