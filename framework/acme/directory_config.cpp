#include "framework/acme/directory_config.h"

#include <cstdlib>

namespace larch::acme {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

DirectoryConfig directory_from_environment() {
  DirectoryConfig config{variable("LARCH_ACME_DIRECTORY"), variable("LARCH_ACME_CA_FILE")};
  if (config.url.empty()) config.url = default_directory_url;
  return config;
}

}  // namespace larch::acme
