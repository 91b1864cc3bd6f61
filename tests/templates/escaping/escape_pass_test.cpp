#include "framework/templates/escaping/escape_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/value.h"
#include "framework/templates/language/namespace.h"

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;
namespace fs = std::filesystem;

struct Result {
  std::string out;
  std::string error;
  std::uint32_t line = 0, column = 0;  // of the failure
};

// Parses `text` as "page.tpl" and executes it with `data`.
Result render_page(std::string_view text, const Value& data) {
  Namespace templates;
  templates.set_escape_pass(escape_templates);
  Result result;
  if (auto error = templates.parse("page.tpl", text)) {
    result.error = "parse: " + error->text;
    return result;
  }
  if (auto error = templates.execute(result.out, "page.tpl", data)) {
    result.error = error->text;
    result.line = error->line;
    result.column = error->column;
  }
  return result;
}

// The same with {"x": x, "list": [...], "yes": true}.
Result render(std::string_view text, Value x = {}) {
  core::Map data{{"list", core::List{"<a>", "b"}}, {"yes", true}};
  if (!x.is_nil()) data.set("x", std::move(x));
  return render_page(text, Value(std::move(data)));
}

// The golden pages: one folder each, with the template ("page.tpl"), its
// data ("data.json") and the exact output ("expected.html"). In the data an
// object whose one member is "html" stands for trusted markup.
const fs::path golden = fs::path(LARCH_SOURCE_DIR) / "tests/templates/escaping/golden";

std::vector<std::string> golden_cases() {
  std::vector<std::string> names;
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(golden, missing)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in) << "unreadable: " << path;
  return text.str();
}

Value value_of(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::object: {
      if (json.size() == 1 && json.contains("html")) {
        return Value(Kind::Html, json["html"].get<std::string>());
      }
      core::Map map;
      for (const auto& [key, member] : json.items()) map.set(key, value_of(member));
      return Value(std::move(map));
    }
    case nlohmann::json::value_t::array: {
      core::List list;
      for (const auto& element : json) list.push_back(value_of(element));
      return Value(std::move(list));
    }
    case nlohmann::json::value_t::string: return Value(json.get<std::string>());
    case nlohmann::json::value_t::boolean: return Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return Value(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: return Value(json.get<double>());
    default: return Value();
  }
}

class GoldenPage : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenPage, PrintsExactly) {
  const fs::path folder = golden / GetParam();
  const Value data = value_of(nlohmann::json::parse(read_file(folder / "data.json")));
  Result r = render_page(read_file(folder / "page.tpl"), data);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.out, read_file(folder / "expected.html"));
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenPage, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) { return info.param; });

TEST(Rejection, NamesTheTemplateAndThePlace) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"<p ti{{.x}}>", "execution error in page.tpl at line 1, column 6 ({{.x}}): "
                       "an action inside an attribute name"},
      {"<p>\n{{if .x}}<a href=\"{{end}}\">",
       "execution error in page.tpl at line 2, column 1 ({{if .x}}): the branches "
       "of {{if}} end in different contexts: URL (start) in a double-quoted attribute and element "
       "text"},
      {"{{range .list}}<p title=\"{{.}}{{end}}\">", "iterations of {{range}}"},
      {"{{with .x}}<script>{{end}}", "the branches of {{with}} end in different contexts"},
      {"<script>{{if .x}}a{{else}}return{{end}} /x/ </script>", "division or a regexp"},
      {"<script>{{if .x}}a{{else}}return{{end}} {{.x}}</script>", "division follows"},
      {"<a href=\"{{.x}}:x\">", "scheme is completed"},
      {"<a href=\"{{if .x}}javascript{{else}}http{{end}}:x\">",
       "branches disagree about the scheme of a URL"},
      {"<{{.x}}>", "'<' at the end of text"},
      {"<p title=\"x", "the template ends in attribute value in a double-quoted attribute"},
      {"<script>var a = 1;", "the template ends in JS"},
      {"{{define \"open\"}}<a href=\"{{end}}{{template \"open\"}}x\">",
       "execution error in open at line 1"},
      // The recursive call was analysed assuming it ends where it began.
      {"{{define \"r\"}}{{if .}}{{template \"r\" 0}}{{end}}a{{end}}<script>{{template \"r\" 1}}"
       "</script>",
       "recursive call"},
  };
  for (const auto& c : cases) {
    Result r = render(c.text, Value("v"));
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << "\n  got: " << r.error;
    EXPECT_EQ(r.out, "") << c.text;
  }
}

TEST(Rejection, KeepsItsPlace) {
  Result r = render("<p ti{{.x}}>", Value("v"));
  EXPECT_EQ(r.line, 1u);
  EXPECT_EQ(r.column, 6u);
  r = render("<p>\n{{if .x}}<a href=\"{{end}}\">", Value("v"));
  EXPECT_EQ(r.line, 2u);
  EXPECT_EQ(r.column, 1u);
}

TEST(Rejection, FailsEveryExecutionAndLeavesOtherTemplatesUsable) {
  Namespace templates;
  templates.set_escape_pass(escape_templates);
  ASSERT_FALSE(templates.parse("page.tpl", "{{define \"bad\"}}<p ti{{.}}>{{end}}<p>{{.}}</p>"));
  for (int i = 0; i < 2; ++i) {
    std::string out;
    auto error = templates.execute(out, "bad", Value("v"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->text.find("execution error in bad at line 1"), std::string::npos);
  }
  std::string out;
  EXPECT_FALSE(templates.execute(out, "page.tpl", Value("<")));
  EXPECT_EQ(out, "<p>&lt;</p>");
}

TEST(Analysis, KeepsOneAnalysedCopyOfACalleePerContext) {
  Namespace templates;
  templates.set_escape_pass(escape_templates);
  ASSERT_FALSE(templates.parse("page.tpl",
                               "{{define \"v\"}}{{.}}{{end}}<a href=\"{{template \"v\" .}}\">"
                               "<a href=\"{{template \"v\" .}}\">{{template \"v\" .}}"));
  std::string out;
  ASSERT_FALSE(templates.execute(out, "page.tpl", Value("javascript:<")));
  EXPECT_EQ(out, "<a href=\"#ZlarchZ\"><a href=\"#ZlarchZ\">javascript:&lt;");
  std::vector<std::string> names;
  for (const auto& [name, tree] : templates.templates()) names.push_back(name);
  ASSERT_EQ(names.size(), 3u);  // page.tpl, v, and v's copy for the URL
  EXPECT_EQ(names[0], "page.tpl");
  EXPECT_EQ(names[1], "v");
  EXPECT_TRUE(names[2].starts_with("v$")) << names[2];
}

TEST(Analysis, RunsOnceWhenManyThreadsExecuteFirst) {
  Namespace templates;
  std::atomic<int> passes = 0;
  templates.set_escape_pass([&](Namespace& ns) {
    ++passes;
    return escape_templates(ns);
  });
  ASSERT_FALSE(templates.parse("page.tpl", "<a href=\"{{.}}\">{{.}}</a>"));
  std::vector<std::string> outs(8);
  std::vector<std::thread> threads;
  for (auto& out : outs) {
    threads.emplace_back([&templates, &out] {
      for (int i = 0; i < 50; ++i) {
        out.clear();
        if (templates.execute(out, "page.tpl", Value("javascript:<"))) out = "failed";
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(passes, 1);
  for (const auto& out : outs) EXPECT_EQ(out, "<a href=\"#ZlarchZ\">javascript:&lt;</a>");
}

}  // namespace
}  // namespace larch::templates
