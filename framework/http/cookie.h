#pragma once
// Reading the request's cookies.

#include <string_view>

#include "framework/http/header.h"

namespace larch::http {

// The value of the first cookie of that name in the request's "Cookie"
// fields, without surrounding quotes, or "".
std::string_view find_cookie(const Header& header, std::string_view name);

}  // namespace larch::http
