#pragma once
// The framework's thirteen error pages (401, 402, 403, 404, 405, 413, 417,
// 422, 500, 501, 502, 503, 504) and the page frame they share. Each page is
// built once, when it is registered; answering only copies its bytes.

#include <string>
#include <string_view>

#include "framework/errors/error_pages.h"

namespace larch::errors {

// The error page document: the title (escaped) in the head and the heading,
// the content inserted as markup, unescaped, then the "Go Home" link and the
// framework's name and version.
std::string error_page(std::string_view title, std::string_view content);

// Adds the default page of each of the thirteen codes that has no page yet.
void register_default_pages(ErrorPages& pages);

}  // namespace larch::errors
