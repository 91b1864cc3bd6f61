#include "framework/acme/retry_after.h"

#include "framework/core/field_text.h"
#include "framework/core/http_date_parse.h"

namespace larch::acme {

std::optional<std::chrono::seconds> retry_after(std::string_view field,
                                                std::chrono::system_clock::time_point now) {
  if (field.empty()) return std::nullopt;
  if (const std::optional<std::int64_t> seconds = core::parse_decimal(field)) {
    return std::chrono::seconds(*seconds);
  }
  const auto date = core::parse_http_date(field, std::chrono::floor<std::chrono::seconds>(now));
  if (!date || *date <= now) return std::nullopt;
  return std::chrono::ceil<std::chrono::seconds>(*date - now);
}

}  // namespace larch::acme
