#include "framework/errors/error_pages.h"

#include <optional>
#include <stdexcept>

#include "framework/core/field_text.h"

namespace larch::errors {
namespace {

// The status of a code text of three decimal digits, from 100 to 999; 0 for
// any other text.
int status_of(std::string_view code) {
  const std::optional<std::int64_t> status =
      code.size() == 3 ? core::parse_decimal(code) : std::nullopt;
  return status && *status >= 100 ? static_cast<int>(*status) : 0;
}

}  // namespace

bool ErrorPages::add(std::string_view code, PageWriter writer) {
  int status = status_of(code);
  if (status == 0) {
    throw std::invalid_argument("error page code is not a status: \"" + std::string(code) + "\"");
  }
  return pages_.try_emplace(std::string(code), Entry{status, std::move(writer)}).second;
}

const ErrorPages::Entry* ErrorPages::find(std::string_view code) const {
  auto found = pages_.find(code);
  return found == pages_.end() ? nullptr : &found->second;
}

}  // namespace larch::errors
