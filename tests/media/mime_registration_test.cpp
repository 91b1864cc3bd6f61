#include "framework/media/mime_registration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace larch::media {
namespace {

namespace fs = std::filesystem;

TEST(FillMediaTypes, StacksPlatformPairsHostDatabaseAndMimeTableInThatOrder) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("media-registration-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string types = (dir / "mime.types").string();
  // The host replaces a platform pair, adds a new one, and loses to the table.
  std::ofstream(types) << "image/x-host-webp webp\nfont/woff2 woff2\ntext/x-host-css css\n";
  const std::string missing = (dir / "missing").string();
  const std::vector<std::string_view> glob_paths = {missing};
  const std::vector<std::string_view> type_paths = {types};

  MediaTypeRegistry registry;
  fill_media_types(registry, {glob_paths, type_paths});
  fs::remove_all(dir);

  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"site.css", "text/css; charset=utf-8"},
      {"SITE.CSS", "text/css; charset=utf-8"},
      {"app.js", "application/javascript"},
      {"favicon.ico", "image/x-icon"},
      {"index.html", "text/html; charset=utf-8"},
      {"robots.txt", "text/plain; charset=utf-8"},
      {"data.xml", "text/xml; charset=utf-8"},
      {"module.mjs", "text/javascript; charset=utf-8"},
      {"app.wasm", "application/wasm"},
      {"photo.webp", "image/x-host-webp"},
      {"font.woff2", "font/woff2"},
      {"notes.md", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(registry.lookup(c.name), c.type) << c.name;
}

TEST(RegisterMimeTypes, FillsTheRegistryThatLookupsRead) {
  MediaTypeRegistry registry;
  register_mime_types(registry);
  EXPECT_EQ(registry.lookup("static/css/site.css"), "text/css; charset=utf-8");
  EXPECT_EQ(registry.lookup("SITE.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(registry.lookup("app.js"), "application/javascript");
  EXPECT_EQ(registry.lookup("favicon.ico"), "image/x-icon");
  EXPECT_EQ(registry.lookup("LICENSE"), "");
}

}  // namespace
}  // namespace larch::media
