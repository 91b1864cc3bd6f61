#include "framework/http/net_error.h"

#include "framework/core/error_reason.h"

namespace larch::http {

std::string operation_error(std::string_view operation, std::string_view network,
                            std::string_view address, std::string_view call, int error_number) {
  std::string text;
  text.append(operation).append(" ").append(network).append(" ").append(address);
  text.append(": ").append(call).append(": ").append(core::system_reason(error_number));
  return text;
}

}  // namespace larch::http
