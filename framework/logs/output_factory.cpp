#include "framework/logs/output_factory.h"

#include "framework/core/formatter.h"
#include "framework/logs/conn_output.h"
#include "framework/logs/console_output.h"
#include "framework/logs/file_output.h"
#include "framework/logs/multifile_output.h"
#include "framework/logs/smtp_output.h"
#include "framework/logs/webhook_outputs.h"

namespace larch::logs {

std::unique_ptr<Output> make_output(std::string_view name, std::string_view config) {
  if (name == "console") return std::make_unique<ConsoleOutput>(ConsoleConfig::parse(config));
  if (name == "file") return std::make_unique<FileOutput>(FileConfig::parse(config));
  if (name == "multifile") return std::make_unique<MultiFileOutput>(MultiFileConfig::parse(config));
  if (name == "conn") return std::make_unique<ConnOutput>(ConnConfig::parse(config));
  if (name == "smtp") return make_smtp_output(SmtpConfig::parse(config));
  if (name == "slack") return make_slack_output(SlackConfig::parse(config));
  if (name == "jianliao") return make_jianliao_output(JianliaoConfig::parse(config));
  throw ConfigError(
      core::sprintf("logs: unknown adaptername %q (forgotten Register?)", std::string(name)));
}

}  // namespace larch::logs
