#include "framework/acme/retry_schedule.h"

#include <algorithm>

namespace larch::acme {

std::chrono::seconds RetrySchedule::after(int failures,
                                          std::optional<std::chrono::seconds> asked) const {
  std::chrono::seconds wait = first;
  for (int i = 1; i < failures && wait < most; ++i) wait *= 2;
  wait = std::min(wait, most);
  return asked ? std::max(wait, *asked) : wait;
}

}  // namespace larch::acme
