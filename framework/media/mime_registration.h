#pragma once
// The process-wide media type registry. It is filled by the MIME
// registration, a start hook run once before the server listens; afterwards
// it is only read, so lookups take no lock.

#include <string_view>

#include "framework/media/host_mime_database.h"
#include "framework/media/media_type_registry.h"

namespace larch::media {

// Fills `registry` in this order: the platform's pairs, the host's MIME
// database (new extensions only for globs files; replacing for type lists),
// then the MIME table over everything.
void fill_media_types(MediaTypeRegistry& registry, const HostMimeFiles& host_files);

// The start hook: fills the process-wide registry. Never fails.
void register_mime_types();

// The media type of a file name from the process-wide registry; empty when
// none is registered for its extension.
std::string_view lookup_media_type(std::string_view file_name);

}  // namespace larch::media
