#include "framework/logs/notify_outputs.h"

#include "framework/logs/output_config.h"

namespace larch::logs {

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
  return config;
}

SlackConfig SlackConfig::parse(std::string_view json) {
  SlackConfig config;
  const ConfigField fields[] = {{"webhookurl", &config.webhookurl},
                                {"level", &config.level},
                                {"formatter", &config.formatter}};
  decode_output_config(json, fields);
  check_formatter(config.formatter);
  if (config.webhookurl.empty()) throw ConfigError("slack: webhookurl is empty");
  return config;
}

JianliaoConfig JianliaoConfig::parse(std::string_view json) {
  JianliaoConfig config;
  const ConfigField fields[] = {
      {"webhookurl", &config.webhookurl}, {"authorname", &config.authorname},
      {"title", &config.title},           {"redirecturl", &config.redirecturl},
      {"imageurl", &config.imageurl},     {"level", &config.level},
      {"formatter", &config.formatter}};
  decode_output_config(json, fields);
  check_formatter(config.formatter);
  if (config.webhookurl.empty()) throw ConfigError("jianliao: webhookurl is empty");
  return config;
}

}  // namespace larch::logs
