#include "framework/errors/error_answer.h"

#include <charconv>

#include "framework/context/access_record.h"

namespace larch::errors {
namespace {

// The code's number when it is a valid status; 0 otherwise.
int status_number(std::string_view code) {
  int number = 0;
  auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
  if (error != std::errc{} || end != code.data() + code.size()) return 0;
  return number >= 100 && number <= 999 ? number : 0;
}

const ErrorPages::Entry* page_for(const ErrorPages& pages, std::string_view code) {
  for (std::string_view candidate : {code, std::string_view("503"), std::string_view("500")}) {
    if (const ErrorPages::Entry* entry = pages.find(candidate)) return entry;
  }
  return nullptr;
}

}  // namespace

void error_answer(const ErrorPages& pages, const settings::Settings& settings,
                  std::string_view code, context::Context& context) {
  const ErrorPages::Entry* entry = page_for(pages, code);
  int status = 0;
  if (entry != nullptr) {
    status = entry->status;
  } else if ((status = status_number(code)) == 0) {
    status = context.output_status() != 0 ? context.output_status() : 503;
  }
  context::log_access_record(settings, context.request(), status, std::nullopt, {});
  context.write_status(status);
  if (entry != nullptr) {
    entry->writer(context);
  } else {
    context.write_body(code);
  }
}

}  // namespace larch::errors
