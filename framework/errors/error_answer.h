#pragma once
// The error answer: answers the current request with the error page for a
// code text. The page is the code's own, else that of "503", else that of
// "500", with the status of the page found (so a code without a page gets
// the 503 page and status 503). Before anything is written, the access log
// (when on) gets an early record with that status and no start time. An
// earlier status stays (the first status written wins) and the page follows
// it as the body; the output status is left as it is.
//
// Without even a "500" page, the status is the code's number, else the
// output status, else 503, and the body is the code text itself.

#include <string_view>

#include "framework/context/context.h"
#include "framework/errors/error_pages.h"
#include "framework/settings/settings.h"

namespace larch::errors {

void error_answer(const ErrorPages& pages, const settings::Settings& settings,
                  std::string_view code, context::Context& context);

}  // namespace larch::errors
