#pragma once
// Host names as this client compares and stores them: lower case, without
// a final dot; letters, digits and hyphens in labels of 1 to 63 octets, at
// most 253 in all. Anything else is no host name that a certificate is
// ordered for (or cached under).

#include <optional>
#include <string>
#include <string_view>

namespace larch::acme {

std::optional<std::string> normal_host_name(std::string_view text);

}  // namespace larch::acme
