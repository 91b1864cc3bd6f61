#include "framework/media/media_type_registry.h"

#include <array>

#include "framework/core/ascii_case.h"
#include "framework/core/field_text.h"

namespace larch::media {
namespace {

constexpr std::string_view charset_suffix = "; charset=utf-8";

bool has_charset_parameter(std::string_view media_type) {
  auto at = media_type.find(';');
  while (at != std::string_view::npos) {
    media_type.remove_prefix(at + 1);
    at = media_type.find(';');
    const std::string_view parameter = media_type.substr(0, at);
    if (core::ascii::iequals(core::trim_blanks(parameter.substr(0, parameter.find('='))),
                             "charset")) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string with_utf8_charset(std::string_view media_type) {
  std::string entered(media_type);
  if (media_type.starts_with("text/") && !has_charset_parameter(media_type)) {
    entered += charset_suffix;
  }
  return entered;
}

std::string_view file_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const auto slash = file_name.rfind('/');
  if (slash != std::string_view::npos && slash > dot) return {};
  return file_name.substr(dot);
}

void MediaTypeRegistry::set(std::string_view extension, std::string_view media_type) {
  std::string entered = with_utf8_charset(media_type);
  if (const auto found = types_.find(extension); found != types_.end()) {
    found->second = std::move(entered);
  } else {
    types_.emplace(extension, std::move(entered));
  }
}

void MediaTypeRegistry::set_if_absent(std::string_view extension, std::string_view media_type) {
  if (types_.find(extension) == types_.end()) {
    types_.emplace(extension, with_utf8_charset(media_type));
  }
}

std::string_view MediaTypeRegistry::find(std::string_view extension) const {
  const auto found = types_.find(extension);
  return found == types_.end() ? std::string_view() : std::string_view(found->second);
}

std::string_view MediaTypeRegistry::lookup(std::string_view file_name) const {
  const std::string_view extension = file_extension(file_name);
  if (extension.empty()) return {};
  if (const std::string_view exact = find(extension); !exact.empty()) return exact;
  // Extensions are short; a longer one is lowered on the heap.
  std::array<char, 32> small{};
  std::string large;
  char* lowered = small.data();
  if (extension.size() > small.size()) {
    large.resize(extension.size());
    lowered = large.data();
  }
  for (std::size_t i = 0; i < extension.size(); ++i) lowered[i] = core::ascii::lower(extension[i]);
  return find(std::string_view(lowered, extension.size()));
}

}  // namespace larch::media
