#include "framework/media/mime_registration.h"

#include "framework/media/mime_table.h"

namespace larch::media {
namespace {

MediaTypeRegistry& process_registry() {
  static MediaTypeRegistry registry;
  return registry;
}

}  // namespace

void fill_media_types(MediaTypeRegistry& registry, const HostMimeFiles& host_files) {
  for (const MimePair& pair : platform_media_types()) registry.set(pair.extension, pair.media_type);
  add_host_mime_database(registry, host_files);
  for (const MimePair& pair : mime_table()) registry.set(pair.extension, pair.media_type);
}

void register_mime_types() { fill_media_types(process_registry(), default_host_mime_files()); }

std::string_view lookup_media_type(std::string_view file_name) {
  return process_registry().lookup(file_name);
}

}  // namespace larch::media
