#pragma once
// The compression settings: the application holds the ones in force, set
// once by the compression set-up (a start hook that changes them only when
// `EnableGzip` is true) and only read afterwards, without locks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/settings/configuration.h"
#include "framework/settings/settings.h"

namespace larch::media {

struct CompressionSettings {
  // Page bodies shorter than this are sent unchanged.
  std::int64_t min_length = 20;
  // zlib level of page bodies, 0 to 9.
  int level = 1;
  // Request methods, upper case, whose requests take part in the encoding
  // negotiation.
  std::vector<std::string> methods{"GET"};

  bool includes_method(std::string_view method) const;
  bool long_enough(std::size_t body_length) const;
};

// Reads "gzipMinLength", "gzipCompressLevel" and "includedMethods" by the
// run-mode lookup. A missing, non-integer or negative length gives 20; a
// missing, non-integer or out-of-range level gives 1; methods are split at
// ";" and upper-cased, untrimmed, and a missing or empty value gives "GET".
CompressionSettings read_compression_settings(const settings::Configuration& configuration,
                                              std::string_view run_mode);

// The start hook: when `EnableGzip` is on, reads `in_force` from the
// configuration with the settings' run mode. Never fails.
void set_up_compression(CompressionSettings& in_force, const settings::Settings& settings,
                        const settings::Configuration& configuration);

}  // namespace larch::media
