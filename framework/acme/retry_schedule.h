#pragma once
// How long to wait before trying again after failures in a row: doubling
// from `first` up to `most`, and never shorter than what the certificate
// authority asked for (a rate limit's "Retry-After").

#include <chrono>
#include <optional>

namespace larch::acme {

struct RetrySchedule {
  std::chrono::seconds first{60};
  std::chrono::seconds most{std::chrono::hours(1)};

  // `failures` counts the failed attempts in a row, the last one included.
  std::chrono::seconds after(int failures, std::optional<std::chrono::seconds> asked = {}) const;
};

}  // namespace larch::acme
