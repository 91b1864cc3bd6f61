#include "framework/media/media_type_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::media {
namespace {

TEST(WithUtf8Charset, AddsTheCharsetToTextTypesThatLackOne) {
  const struct {
    const char* type;
    const char* entered;
  } cases[] = {
      {"text/css", "text/css; charset=utf-8"},
      {"text/html", "text/html; charset=utf-8"},
      {"text/plain; format=flowed", "text/plain; format=flowed; charset=utf-8"},
      {"text/html; charset=iso-8859-1", "text/html; charset=iso-8859-1"},
      {"text/html;CharSet=latin1", "text/html;CharSet=latin1"},
      {"text/x-c; x-charset=no", "text/x-c; x-charset=no; charset=utf-8"},
      {"application/javascript", "application/javascript"},
      {"image/svg+xml", "image/svg+xml"},
      {"Text/html", "Text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_utf8_charset(c.type), c.entered) << c.type;
}

TEST(FileExtension, IsTakenFromTheLastDotOfTheLastPathElement) {
  const struct {
    const char* name;
    const char* extension;
  } cases[] = {
      {"site.css", ".css"},
      {"static/css/site.min.css", ".css"},
      {"archive.tar.gz", ".gz"},
      {"SITE.CSS", ".CSS"},
      {".bashrc", ".bashrc"},
      {"name.", "."},
      {"README", ""},
      {"static.d/README", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
}

class RegistryTest : public testing::Test {
 protected:
  RegistryTest() {
    registry_.set(".css", "text/css");
    registry_.set(".Md", "text/markdown; charset=latin1");
    registry_.set(".x-long-extension-beyond-thirty-two", "application/x-long");
  }
  MediaTypeRegistry registry_;
};

TEST_F(RegistryTest, LooksUpTheExactExtensionThenItsLowerCase) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"site.css", "text/css; charset=utf-8"},
      {"SITE.CSS", "text/css; charset=utf-8"},
      {"Site.Css", "text/css; charset=utf-8"},
      {"notes.Md", "text/markdown; charset=latin1"},
      // The lower-case form of ".MD" is ".md", which is not registered.
      {"notes.MD", ""},
      {"a.X-LONG-EXTENSION-BEYOND-THIRTY-TWO", "application/x-long"},
      {"font.woff2", ""},
      {"css", ""},
      {"dir.css/file", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(registry_.lookup(c.name), c.type) << c.name;
}

TEST_F(RegistryTest, SetReplacesAndSetIfAbsentKeeps) {
  registry_.set(".css", "text/x-other");
  registry_.set_if_absent(".css", "text/ignored");
  registry_.set_if_absent(".js", "application/javascript");
  EXPECT_EQ(registry_.find(".css"), "text/x-other; charset=utf-8");
  EXPECT_EQ(registry_.find(".js"), "application/javascript");
  EXPECT_EQ(registry_.find(".JS"), "");
}

}  // namespace
}  // namespace larch::media
