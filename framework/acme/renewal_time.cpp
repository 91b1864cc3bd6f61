#include "framework/acme/renewal_time.h"

#include <algorithm>

namespace larch::acme {

std::chrono::system_clock::time_point renewal_time(std::chrono::system_clock::time_point not_before,
                                                   std::chrono::system_clock::time_point not_after,
                                                   std::chrono::seconds renew_before) {
  const auto lifetime = std::max(not_after - not_before, std::chrono::system_clock::duration(0));
  return not_after - std::min<std::chrono::system_clock::duration>(renew_before, lifetime / 3);
}

}  // namespace larch::acme
