#include "framework/core/error_reason.h"

#include <cstring>

#include "framework/core/ascii_case.h"

namespace larch::core {

std::string lower_case_reason(std::string reason) {
  if (!reason.empty()) reason[0] = ascii::lower(reason[0]);
  return reason;
}

std::string system_reason(int error_number) {
  char text[256];
  // The GNU strerror_r may return a static text instead of filling `text`.
  return lower_case_reason(strerror_r(error_number, text, sizeof text));
}

}  // namespace larch::core
