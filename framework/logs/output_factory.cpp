#include "framework/logs/output_factory.h"

#include "framework/core/formatter.h"
#include "framework/logs/conn_output.h"
#include "framework/logs/console_output.h"
#include "framework/logs/file_output.h"
#include "framework/logs/multifile_output.h"
#include "framework/logs/notify_outputs.h"

namespace larch::logs {

std::unique_ptr<Output> make_output(std::string_view name, std::string_view config) {
  if (name == "console") return std::make_unique<ConsoleOutput>(ConsoleConfig::parse(config));
  if (name == "file") return std::make_unique<FileOutput>(FileConfig::parse(config));
  if (name == "multifile") return std::make_unique<MultiFileOutput>(MultiFileConfig::parse(config));
  if (name == "conn") return std::make_unique<ConnOutput>(ConnConfig::parse(config));
  if (name == "smtp") return std::make_unique<UndeliveredOutput>(SmtpConfig::parse(config).level);
  if (name == "slack") return std::make_unique<UndeliveredOutput>(SlackConfig::parse(config).level);
  if (name == "jianliao") {
    return std::make_unique<UndeliveredOutput>(JianliaoConfig::parse(config).level);
  }
  throw ConfigError(
      core::sprintf("logs: unknown adaptername %q (forgotten Register?)", std::string(name)));
}

}  // namespace larch::logs
