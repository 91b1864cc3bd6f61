#pragma once
// When a certificate is renewed: `renew_before` its end, or, for one that
// is valid for less than three times that, once two thirds of its lifetime
// have passed, so that a short-lived certificate is not renewed again the
// moment it arrives.

#include <chrono>

namespace larch::acme {

std::chrono::system_clock::time_point renewal_time(std::chrono::system_clock::time_point not_before,
                                                   std::chrono::system_clock::time_point not_after,
                                                   std::chrono::seconds renew_before);

}  // namespace larch::acme
