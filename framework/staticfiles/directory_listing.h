#pragma once
// The directory listing and the redirect of a directory's path to its slash
// form, for directory listings (`DirectoryIndex`).

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "framework/context/context.h"

namespace larch::staticfiles {

struct DirectoryItem {
  std::string name;
  bool is_directory = false;  // as the entry's own type says, links not followed
};

// The entries of an open directory, "." and ".." left out, in no order.
std::vector<DirectoryItem> read_directory(int descriptor, std::error_code& error);

// The page: one link per entry, sorted by name in byte order, a directory's
// name with "/" appended; the link target percent-encoded as a URL path
// ("./" in front when the name holds a ":"), the text HTML-escaped.
std::string directory_listing_page(std::vector<DirectoryItem> items);

// "&", "<", ">", '"' and "'" as character references.
void append_html_escaped(std::string& out, std::string_view text);

// 302 to the decoded URL path with "/" appended, cleaned but keeping that
// "/", with the raw query; bytes outside printable ASCII percent-encoded.
// GET gets a link to the location as its body.
void redirect_to_slash_form(context::Context& context);

}  // namespace larch::staticfiles
