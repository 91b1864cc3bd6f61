/*
 * Runs header values through parse_media_type() and checks either the parsed type and parameters
 * or the exact error text. A result carries media or an error, and the table drives both outcomes
 * through one test body. A separate test looks parameters up by name.
 */
#include "framework/context/media_type.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace larch::context {
namespace {

// An empty error marks a case that must parse. For a failing case, type and params are not
// compared.
struct MediaCase {
  std::string text;
  std::string type;
  std::vector<std::pair<std::string, std::string>> params;
  std::string error;
};

class ParseMediaType : public ::testing::TestWithParam<MediaCase> {};

TEST_P(ParseMediaType, GivesTypeAndParametersOrTheFailure) {
  const MediaCase& c = GetParam();
  const MediaTypeResult result = parse_media_type(c.text);
  EXPECT_EQ(result.error, c.error);
  if (c.error.empty()) {
    // The next lines dereference the optional, so the test has to stop here when it is empty.
    ASSERT_TRUE(result.media);
    EXPECT_EQ(result.media->type, c.type);
    EXPECT_EQ(result.media->params, c.params);
  } else {
    EXPECT_FALSE(result.media);
  }
}

// Type and parameter names come back in lower case while values keep theirs, as in Charset=UTF-8
// giving charset and UTF-8. In a quoted value, a backslash before a quote is an escape, but the
// ones in C:\dir\a.txt stay. Names are compared after lowering, so a=1; A=2 is a duplicate. A
// trailing semicolon is accepted, yet a parameter without an equals sign is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMediaType,
    ::testing::Values(
        MediaCase{"application/x-www-form-urlencoded", "application/x-www-form-urlencoded", {}, ""},
        MediaCase{" Application/X-WWW-Form-URLEncoded ; Charset=UTF-8",
                  "application/x-www-form-urlencoded", {{"charset", "UTF-8"}}, ""},
        MediaCase{"multipart/form-data; boundary=----Xy12", "multipart/form-data",
                  {{"boundary", "----Xy12"}}, ""},
        MediaCase{"multipart/form-data; boundary=\"a b;c\"", "multipart/form-data",
                  {{"boundary", "a b;c"}}, ""},
        MediaCase{"text/plain;", "text/plain", {}, ""},
        MediaCase{"form-data; name=\"f\"; filename=\"C:\\dir\\a.txt\"", "form-data",
                  {{"name", "f"}, {"filename", "C:\\dir\\a.txt"}}, ""},
        MediaCase{"form-data; filename=\"say \\\"hi\\\".txt\"", "form-data",
                  {{"filename", "say \"hi\".txt"}}, ""},
        MediaCase{"x/y; a=\"\"", "x/y", {{"a", ""}}, ""},
        MediaCase{"", "", {}, "mime: no media type"},
        MediaCase{"; charset=utf-8", "", {}, "mime: no media type"},
        MediaCase{"text\\plain", "", {}, "mime: expected slash after first token"},
        MediaCase{"text/", "", {}, "mime: expected token after slash"},
        MediaCase{"text/plain/x", "", {}, "mime: unexpected content after media subtype"},
        MediaCase{"text/plain; charset", "", {}, "mime: invalid media parameter"},
        MediaCase{"text/plain; =x", "", {}, "mime: invalid media parameter"},
        MediaCase{"text/plain; a=\"open", "", {}, "mime: invalid media parameter"},
        MediaCase{"text/plain; a=1 b=2", "", {}, "mime: invalid media parameter"},
        MediaCase{"text/plain; a=1; A=2", "", {}, "mime: duplicate parameter name"}));

TEST(MediaType, ParamLooksUpByLowerCaseName) {
  const MediaTypeResult result = parse_media_type("multipart/form-data; BOUNDARY=abc");
  ASSERT_TRUE(result.media);
  EXPECT_EQ(result.media->param("boundary"), "abc");
  // An absent parameter gives a result that tests false, which differs from a parameter present
  // with an empty value.
  EXPECT_FALSE(result.media->param("charset"));
}

}  // namespace
}  // namespace larch::context
