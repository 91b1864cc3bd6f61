#pragma once
// The fixed tables of media types by file extension: the framework's MIME
// table, entered into the registry at start-up over everything else, and the
// platform's own pairs that the registry starts from. Extensions are in lower
// case with their leading ".".

#include <span>
#include <string_view>

namespace larch::media {

struct MimePair {
  std::string_view extension;
  std::string_view media_type;
};

std::span<const MimePair> mime_table();
std::span<const MimePair> platform_media_types();

}  // namespace larch::media
