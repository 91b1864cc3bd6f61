#pragma once
// The "Set-Cookie" values of the session cookie, attributes in this order:
//   <name>=<value>; Path=/; Domain=<domain>; Expires=<date>; Max-Age=<seconds>;
//   HttpOnly; Secure; SameSite=Lax|Strict|None
// Domain only when set; Expires and Max-Age only for a cookie lifetime above
// 0; HttpOnly unless switched off; Secure when on; SameSite for the modes 2,
// 3 and 4 (1, the default, sends none).

#include <string>
#include <string_view>

#include "framework/sessions/manager_config.h"
#include "framework/sessions/store.h"

namespace larch::sessions {

std::string session_set_cookie(const ManagerConfig& config, std::string_view value, Time now);

// The same cookie emptied and expired, so that the client drops it.
std::string session_clear_cookie(const ManagerConfig& config);

}  // namespace larch::sessions
