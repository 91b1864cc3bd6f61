#include "framework/logs/message.h"

#include "framework/core/formatter.h"
#include "framework/core/text_form.h"

namespace larch::logs {
namespace {

void append_verbs(std::string& format, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) format += " %v";
}

}  // namespace

void append_message_text(std::string& out, const Message& message,
                         std::span<const core::Value> args) {
  thread_local std::string format;
  if (message.is_text()) {
    const std::string_view text = message.text();
    if (args.empty()) {
      out += text;
    } else if (text.find('%') != std::string_view::npos) {
      core::format_to(out, text, args);
    } else {
      format.assign(text);
      append_verbs(format, args.size());
      core::format_to(out, format, args);
    }
    return;
  }
  if (args.empty()) {
    core::append_text(out, message.value());
    return;
  }
  format.clear();
  core::append_text(format, message.value());
  append_verbs(format, args.size());
  core::format_to(out, format, args);
}

}  // namespace larch::logs
