#include "framework/staticfiles/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "framework/core/path_clean.h"

namespace larch::staticfiles {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_percent(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(hex_digits[byte >> 4]);
  out.push_back(hex_digits[byte & 0xF]);
}

// Characters a URL path carries as they are: the unreserved ones and the
// delimiters that have no meaning inside a path.
bool kept_in_path(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

void append_url_path(std::string& out, std::string_view path) {
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (kept_in_path(byte)) {
      out.push_back(c);
    } else {
      append_percent(out, byte);
    }
  }
}

}  // namespace

std::vector<DirectoryItem> read_directory(int descriptor, std::error_code& error) {
  std::vector<DirectoryItem> items;
  error.clear();
  // The stream takes its own descriptor, so the caller's stays open.
  const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    error.assign(errno, std::generic_category());
    return items;
  }
  DIR* stream = ::fdopendir(own);
  if (stream == nullptr) {
    error.assign(errno, std::generic_category());
    ::close(own);
    return items;
  }
  ::rewinddir(stream);
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) error.assign(errno, std::generic_category());
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      is_directory = ::fstatat(::dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                     S_ISDIR(info.st_mode);
    }
    items.push_back({std::string(name), is_directory});
  }
  ::closedir(stream);
  return items;
}

void append_html_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '"':
        out.append("&#34;");
        break;
      case '\'':
        out.append("&#39;");
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string directory_listing_page(std::vector<DirectoryItem> items) {
  std::sort(items.begin(), items.end(),
            [](const DirectoryItem& a, const DirectoryItem& b) { return a.name < b.name; });
  std::string page =
      "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const DirectoryItem& item : items) {
    std::string name = item.name;
    if (item.is_directory) name.push_back('/');
    page.append("<a href=\"");
    // A name like "a:b" must not read as a scheme.
    if (name.find(':') != std::string::npos) page.append("./");
    append_url_path(page, name);
    page.append("\">");
    append_html_escaped(page, name);
    page.append("</a>\n");
  }
  page.append("</pre>\n");
  return page;
}

void redirect_to_slash_form(context::Context& context) {
  const http::Request& request = context.request();
  std::string cleaned;
  const std::string slashed = request.path + "/";
  std::string target(core::clean_path(slashed, cleaned));
  if (!target.ends_with('/')) target.push_back('/');
  std::string location;
  for (char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte >= 0x7F) {
      append_percent(location, byte);
    } else {
      location.push_back(c);
    }
  }
  if (!request.raw_query.empty()) {
    location.push_back('?');
    location.append(request.raw_query);
  }
  http::Header& header = context.response().header();
  header.set("Location", location);
  header.set("Content-Type", "text/html; charset=utf-8");
  context.write_status(302);
  if (request.method != "GET") return;
  std::string body = "<a href=\"";
  append_html_escaped(body, location);
  body.append("\">Found</a>.\n\n");
  context.write_body(body);
}

}  // namespace larch::staticfiles
