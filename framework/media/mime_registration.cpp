#include "framework/media/mime_registration.h"

#include "framework/media/mime_table.h"

namespace larch::media {

void fill_media_types(MediaTypeRegistry& registry, const HostMimeFiles& host_files) {
  for (const MimePair& pair : platform_media_types()) registry.set(pair.extension, pair.media_type);
  add_host_mime_database(registry, host_files);
  for (const MimePair& pair : mime_table()) registry.set(pair.extension, pair.media_type);
}

void register_mime_types(MediaTypeRegistry& registry) {
  fill_media_types(registry, default_host_mime_files());
}

}  // namespace larch::media
