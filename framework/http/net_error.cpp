#include "framework/http/net_error.h"

#include <cstring>

#include "framework/core/ascii_case.h"

namespace larch::http {

std::string lower_case_reason(std::string reason) {
  if (!reason.empty()) reason[0] = core::ascii::lower(reason[0]);
  return reason;
}

std::string system_reason(int error_number) {
  char text[256];
  // The GNU strerror_r may return a static text instead of filling `text`.
  return lower_case_reason(strerror_r(error_number, text, sizeof text));
}

std::string operation_error(std::string_view operation, std::string_view network,
                            std::string_view address, std::string_view call, int error_number) {
  std::string text;
  text.append(operation).append(" ").append(network).append(" ").append(address);
  text.append(": ").append(call).append(": ").append(system_reason(error_number));
  return text;
}

}  // namespace larch::http
