#include "framework/errors/panic_guard.h"

#include <exception>
#include <string>
#include <vector>

#include "framework/core/failure.h"
#include "framework/errors/dev_failure_page.h"
#include "framework/errors/error_answer.h"
#include "framework/errors/source_frames.h"
#include "framework/errors/throw_stack.h"
#include "framework/logs/client_address.h"
#include "framework/logs/logger.h"

namespace larch::errors {
namespace {

struct CaughtFailure {
  core::Value value;
  std::string_view text;          // the value's text form, held by the exception
  const void* thrown = nullptr;   // the thrown object; null when not known
};

// The frames of the failure from where it was thrown; when that throw was
// not recorded, those from here, where the guard runs, outwards.
std::vector<std::string> frame_lines(const void* thrown) {
  const CallStack* stack = thrown_stack(thrown);
  CallStack guard_stack;
  if (stack == nullptr) {
    guard_stack = CallStack::here();
    stack = &guard_stack;
  }
  std::vector<std::string> lines;
  for (const SourceFrame& frame : resolve_frames(stack->frames())) {
    append_frame_line(lines.emplace_back(), frame);
  }
  return lines;
}

void answer_crash(const CaughtFailure& failure, context::Context& context,
                  const settings::Settings& settings) {
  const http::Request& request = context.request();
  logs::critical("the request url is ", request.path);
  logs::critical("Handler crashed with error", failure.value);
  std::vector<std::string> lines = frame_lines(failure.thrown);
  for (const std::string& line : lines) logs::critical(std::string_view(line));

  context.write_status(context.output_status() != 0 ? context.output_status() : 500);
  if (settings.RunMode != "dev" || !settings.EnableErrorsRender) return;
  std::string stack;
  for (const std::string& line : lines) {
    stack += line;
    stack += '\n';
  }
  context.write_body(dev_failure_page({
      .app_name = settings.AppName,
      .failure = failure.text,
      .method = request.method,
      .target = request.target,
      .client_address =
          logs::client_address(request.header.get("X-Forwarded-For"), request.remote_addr),
      .stack = stack,
  }));
}

}  // namespace

void guard_panic(const ErrorPages& pages, context::Context& context,
                 const settings::Settings& settings) {
  std::exception_ptr in_flight = std::current_exception();
  if (!in_flight) return;
  CaughtFailure failure;
  try {
    std::rethrow_exception(in_flight);
  } catch (const core::StopSignal&) {
    return;
  } catch (const core::Failure& caught) {
    failure = {caught.value(), caught.what(), dynamic_cast<const void*>(&caught)};
  } catch (const std::exception& caught) {
    failure = {core::Value::error(caught.what()), caught.what(),
               dynamic_cast<const void*>(&caught)};
  } catch (...) {
    failure = {core::Value::error("unknown failure"), "unknown failure", nullptr};
  }
  if (!settings.RecoverPanic) std::rethrow_exception(in_flight);
  if (settings.EnableErrorsShow && pages.contains(failure.text)) {
    error_answer(pages, settings, failure.text, context);
    return;
  }
  answer_crash(failure, context, settings);
}

settings::RecoverFunction panic_guard(const ErrorPages& pages) {
  return [&pages](context::Context& context, const settings::Settings& settings) {
    guard_panic(pages, context, settings);
  };
}

}  // namespace larch::errors
