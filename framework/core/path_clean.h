#pragma once
// Lexical cleaning of slash-separated paths: runs of "/" become one, "."
// elements go, ".." removes the element before it (unless that is ".." too),
// ".." right after a leading "/" goes (so "/.." is "/"), a trailing "/" goes
// (except from "/" itself), and an empty result is ".". No file is consulted.

#include <string>
#include <string_view>

namespace larch::core {

// The cleaned path. When it is a leading part of `path` (a clean path, or one
// that only loses a trailing "/" or "/."), the result views `path` and nothing
// is written; otherwise it is built in `buffer`, whose storage is reused.
// `path` must not refer into `buffer`.
std::string_view clean_path(std::string_view path, std::string& buffer);

std::string clean_path(std::string_view path);

}  // namespace larch::core
