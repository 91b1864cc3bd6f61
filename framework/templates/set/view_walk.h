#pragma once
// The walk of a view directory: every template file below it, keyed by its
// path relative to the directory with "/" between names, grouped by the
// directory that holds it ("." for the view directory itself). Entries come
// in the order the operating system lists them; a subdirectory is walked
// when its entry comes. Symbolic links below the view directory are skipped;
// the view directory itself may be one.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/templates/language/template_error.h"

namespace larch::templates {

inline constexpr std::array<std::string_view, 3> template_extensions{"tpl", "html", "htm"};

// True when the name ends in a dot and a template extension (case-sensitive).
bool is_template_file_name(std::string_view name);

// The template files of one directory group, in walk order; each other's
// siblings.
struct ViewGroup {
  std::string directory;  // "." or e.g. "admin/forms"
  std::vector<std::string> keys;
};

// Fills `groups` (in the order the groups were first met). Fails when the
// view directory's status cannot be read or a subdirectory cannot be opened;
// a directory that opens but cannot be listed is passed over.
std::optional<TemplateError> walk_view_directory(std::string_view directory,
                                                 std::vector<ViewGroup>& groups);

}  // namespace larch::templates
