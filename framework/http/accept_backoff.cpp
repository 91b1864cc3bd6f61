#include "framework/http/accept_backoff.h"

#include <algorithm>
#include <cerrno>

#include "framework/http/limits.h"

namespace larch::http {

bool is_temporary_accept_error(int error_number) {
  switch (error_number) {
    case EINTR:
    case EMFILE:
    case ENFILE:
    case EAGAIN:
    case ETIMEDOUT:
    case ECONNABORTED:
    case ECONNRESET:
      return true;
    default:
      return false;
  }
}

std::chrono::milliseconds next_accept_delay(std::chrono::milliseconds previous) {
  if (previous.count() <= 0) return limits::accept_retry_first;
  return std::min(previous * 2, limits::accept_retry_max);
}

}  // namespace larch::http
