#include "framework/logs/output_config.h"

#include <gtest/gtest.h>

namespace larch::logs {
namespace {

struct Decoded {
  int level = 7;
  std::int64_t size = 5;
  bool color = true;
  std::string name = "default";
  std::vector<std::string> list;

  void decode(std::string_view json, bool empty_ok = false) {
    const ConfigField fields[] = {{"level", &level},
                                  {"maxSize", &size},
                                  {"color", &color},
                                  {"name", &name},
                                  {"separate", &list}};
    decode_output_config(json, fields, empty_ok);
  }
};

std::string decode_error(std::string_view json) {
  try {
    Decoded().decode(json);
  } catch (const ConfigError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(OutputConfigTest, MatchesKeysWithoutCaseAndIgnoresOthers) {
  Decoded d;
  d.decode(R"({"LEVEL": 3, "maxsize": 9000000000, "Color": false, "NAME": "x",
               "Separate": ["error", "debug"], "unknown": {"deep": [1]}})");
  EXPECT_EQ(d.level, 3);
  EXPECT_EQ(d.size, 9000000000);
  EXPECT_FALSE(d.color);
  EXPECT_EQ(d.name, "x");
  EXPECT_EQ(d.list, (std::vector<std::string>{"error", "debug"}));
}

TEST(OutputConfigTest, LaterKeyWinsAndNullLeavesTheDefault) {
  Decoded d;
  d.decode(R"({"level": 1, "Level": 2, "name": null})");
  EXPECT_EQ(d.level, 2);
  EXPECT_EQ(d.name, "default");
}

TEST(OutputConfigTest, EmptyTextOnlyWhereAllowed) {
  Decoded d;
  d.decode("", /*empty_ok=*/true);
  EXPECT_EQ(d.level, 7);
  EXPECT_TRUE(decode_error("").starts_with("json: parse error at line 1, column 1:"))
      << decode_error("");
}

TEST(OutputConfigTest, RefusesBadConfigurations) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"level": "3"})", R"(json: "level" must be an integer, got string)"},
      {R"({"level": 3.5})", R"(json: "level" must be an integer, got float)"},
      {R"({"level": 3000000000})", R"(json: "level" is out of range)"},
      {R"({"color": 1})", R"(json: "color" must be a boolean, got number)"},
      {R"({"name": ["a"]})", R"(json: "name" must be a string, got array)"},
      {R"({"separate": "error"})", R"(json: "separate" must be a list of strings, got string)"},
      {R"({"separate": ["error", 3]})",
       R"(json: "separate" must be a list of strings, got number)"},
      {R"([1, 2])", "json: cannot decode array into an output configuration"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(decode_error(json), expected) << json;
  const std::string broken = decode_error(R"({"level": )");
  EXPECT_TRUE(broken.starts_with("json: parse error at line 1, column 11: syntax error")) << broken;
}

TEST(OutputConfigTest, FormatterAndFileModes) {
  EXPECT_NO_THROW(check_formatter(""));
  try {
    check_formatter("pretty");
    ADD_FAILURE() << "a formatter was accepted";
  } catch (const ConfigError& e) {
    EXPECT_STREQ(e.what(), "the formatter with name: pretty not found");
  }
  EXPECT_EQ(parse_file_mode("perm", "0660"), 0660u);
  EXPECT_EQ(parse_file_mode("perm", "440"), 0440u);
  for (const char* bad : {"", "0680", "rw-r--r--", "07777777"}) {
    EXPECT_THROW(parse_file_mode("perm", bad), ConfigError) << bad;
  }
}

}  // namespace
}  // namespace larch::logs
