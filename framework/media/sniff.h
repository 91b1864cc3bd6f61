#pragma once
// Content sniffing: the media type of a body that has no "Content-Type",
// judged from its first 512 bytes by the WHATWG MIME Sniffing rules for a
// resource of unknown type (HTML and XML included, since the answer is
// served as a page). "application/octet-stream" when nothing matches.

#include <cstddef>
#include <string_view>

namespace larch::media {

inline constexpr std::size_t sniff_length = 512;

std::string_view sniff_content_type(std::string_view data);

}  // namespace larch::media
