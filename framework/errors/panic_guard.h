#pragma once
// The panic guard: decides the answer when a failure leaves the request
// road. It must run inside the handler (catch block) of that failure; with
// no exception in flight it does nothing.
//
//   stop signal                      -> ends quietly, whatever RecoverPanic says
//   RecoverPanic false               -> the same failure is raised again
//   text form is a code with a page  -> the error answer for it
//     (with EnableErrorsShow)           (no log line)
//   anything else: a crash           -> critical lines: "the request url is" with
//                                       the decoded path, "Handler crashed with
//                                       error" with the value, one "<file>:<line>"
//                                       per frame from the throw outwards; status
//                                       = output status, else 500; in "dev" with
//                                       EnableErrorsRender the dev failure page
//
// Any exception other than core::Failure is a crash whose value is an error
// with what() as its message.

#include "framework/context/context.h"
#include "framework/errors/error_pages.h"
#include "framework/settings/settings.h"

namespace larch::errors {

void guard_panic(const ErrorPages& pages, context::Context& context,
                 const settings::Settings& settings);

// The guard over `pages` (which must outlive it), as the settings'
// RecoverFunc holds it.
settings::RecoverFunction panic_guard(const ErrorPages& pages);

}  // namespace larch::errors
