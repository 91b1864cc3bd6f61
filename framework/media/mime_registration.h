#pragma once
// The MIME registration: fills the application's media type registry, a
// start hook run once before the server listens; afterwards the registry is
// only read, so lookups take no lock.

#include <string_view>

#include "framework/media/host_mime_database.h"
#include "framework/media/media_type_registry.h"

namespace larch::media {

// Fills `registry` in this order: the platform's pairs, the host's MIME
// database (new extensions only for globs files; replacing for type lists),
// then the MIME table over everything.
void fill_media_types(MediaTypeRegistry& registry, const HostMimeFiles& host_files);

// The start hook: fills `registry` with the host's own MIME database files.
// Never fails.
void register_mime_types(MediaTypeRegistry& registry);

}  // namespace larch::media
