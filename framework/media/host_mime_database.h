#pragma once
// The host's MIME database as a source of media types for the registry:
// shared-mime-info "globs2" files, else Apache-style "mime.types" lists.

#include <span>
#include <string_view>

#include "framework/media/media_type_registry.h"

namespace larch::media {

struct HostMimeFiles {
  std::span<const std::string_view> globs;       // tried in order; the first that opens is read
  std::span<const std::string_view> type_lists;  // read in order when no globs file opens
};

// "/usr/local/share/mime/globs2", "/usr/share/mime/globs2", then
// "/etc/mime.types", "/etc/apache2/mime.types", "/etc/apache/mime.types" and
// "/etc/httpd/conf/mime.types".
HostMimeFiles default_host_mime_files();

// Enters the plain "*.ext" patterns of the first globs file that opens, for
// extensions not yet registered. When none opens, the entries of every type
// list that opens replace what is registered. Files that cannot be read are
// passed over.
void add_host_mime_database(MediaTypeRegistry& registry, const HostMimeFiles& files);

}  // namespace larch::media
