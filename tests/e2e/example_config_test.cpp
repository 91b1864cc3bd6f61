// conf/app.conf.example, each of its settings switched on by itself and then
// all together: every key is one the program reads, every value reads as its
// setting's type and is that setting's default (outside a run-mode section),
// and the real program starts with it and serves.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/ascii_case.h"
#include "framework/settings/config_apply.h"
#include "framework/settings/config_parser.h"
#include "framework/settings/conversions.h"
#include "framework/settings/settings.h"
#include "tests/e2e/site_process.h"
#include "tests/support/changed_fields.h"

namespace larch::e2e {
namespace {

using settings::FieldDescriptor;
using settings::FieldType;
using settings::Settings;

// Keys that are no field of the settings, read by name at start-up, and
// whether each is an integer.
const std::map<std::string, bool> start_hook_keys = {
    {"gzipminlength", true}, {"gzipcompresslevel", true}, {"includedmethods", false}};
// Keys whose value the test replaces by a port of its own.
const std::set<std::string> port_keys = {"httpport", "httpsport", "adminport"};

const fs::path example_path = fs::path(LARCH_SOURCE_DIR) / "conf" / "app.conf.example";

// A line of the example that ";" switches off: a setting or a section header.
struct ExampleLine {
  std::size_t number = 0;  // counted from 1
  std::string text;        // without its ";"
  std::string key;         // lower case; empty for a header
  std::string value;
  std::string section;  // the header it stands under or opens; empty for none
};

std::vector<std::string> example_text() {
  std::vector<std::string> lines;
  std::istringstream in(read_file(example_path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each key and value as the program reads them; a header's section.
std::vector<ExampleLine> switched_off_lines() {
  std::vector<ExampleLine> found;
  std::string section;
  const std::vector<std::string> lines = example_text();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(';')) continue;
    ExampleLine line;
    line.number = i + 1;
    line.text = lines[i].substr(1);
    for (const auto& [name, keys] : settings::parse_text(line.text, example_path)) {
      if (keys.empty()) {
        section = name;
      } else {
        line.key = keys.begin()->first;
        line.value = keys.begin()->second;
      }
    }
    line.section = section;
    found.push_back(std::move(line));
  }
  return found;
}

// One run: the settings that it switches on, or every one of them.
struct ExampleCase {
  std::string name;
  std::vector<ExampleLine> settings;
};

void PrintTo(const ExampleCase& c, std::ostream* out) { *out << c.name; }

std::vector<ExampleCase> example_cases() {
  std::vector<ExampleCase> cases;
  std::vector<ExampleLine> all;
  for (ExampleLine& line : switched_off_lines()) {
    if (line.key.empty()) continue;
    all.push_back(line);
    cases.push_back({"line" + std::to_string(line.number) + "_" + line.key, {std::move(line)}});
  }
  cases.push_back({"every_line_at_once", std::move(all)});
  return cases;
}

const FieldDescriptor* field_set_by(std::string_view key) {
  for (const FieldDescriptor& field : settings::field_table()) {
    const std::string_view file_key = settings::file_key(field);
    if (!file_key.empty() && core::ascii::to_lower(file_key) == key) return &field;
  }
  return nullptr;
}

std::vector<std::string> fields_changed(Settings& applied) {
  Settings defaults = settings::build_defaults();
  return larch::testing::changed_fields(applied, defaults);
}

Settings applied(const std::string& conf) {
  Settings record = settings::build_defaults();
  const settings::Configuration config(settings::parse_text(conf, "conf/app.conf"));
  std::ostringstream errors;
  settings::apply(record, config,
                  {[](const settings::StringMap&, bool) {
                     return std::optional<settings::OutputRebuildFailure>();
                   },
                   errors});
  return record;
}

// The example with the case's settings, and the headers they stand under,
// switched on; `port_for` gives the value of a port key.
std::string switched_on(const ExampleCase& c,
                        const std::function<std::string(const std::string&)>& port_for) {
  std::vector<std::string> lines = example_text();
  std::set<std::string> sections;
  for (const ExampleLine& line : c.settings) {
    lines[line.number - 1] =
        port_keys.contains(line.key)
            ? line.text.substr(0, line.text.find('=') + 1) + " " + port_for(line.key)
            : line.text;
    if (!line.section.empty()) sections.insert(line.section);
  }
  for (const ExampleLine& header : switched_off_lines()) {
    if (header.key.empty() && sections.contains(header.section)) {
      lines[header.number - 1] = header.text;
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A run-mode section's lines are read only in that run mode, which the test
// puts before the example.
std::string run_mode_of(const ExampleCase& c) {
  for (const ExampleLine& line : c.settings) {
    if (!line.section.empty()) return line.section;
  }
  return "";
}

class ExampleConfigTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleConfigTest, EachSettingIsReadAtItsDefaultAndTheProgramServesWithIt) {
  const ExampleCase& c = GetParam();
  for (const ExampleLine& line : c.settings) {
    SCOPED_TRACE("line " + std::to_string(line.number) + ": " + line.text);
    const FieldDescriptor* field = field_set_by(line.key);
    ASSERT_TRUE(field || start_hook_keys.contains(line.key)) << "no setting reads this key";
    const bool integer = field ? field->type == FieldType::Int || field->type == FieldType::Int64
                               : start_hook_keys.at(line.key);
    if (integer) {
      EXPECT_TRUE(settings::parse_integer(line.value).ok()) << "not an integer";
    }
    if (field && field->type == FieldType::Bool) {
      EXPECT_TRUE(settings::parse_boolean(line.value).ok()) << "not a boolean";
    }
  }

  const std::string as_written = switched_on(c, [&c](const std::string& key) {
    for (const ExampleLine& line : c.settings) {
      if (line.key == key) return line.value;
    }
    return std::string();
  });
  const std::string run_mode = run_mode_of(c);
  if (c.settings.size() == 1 && run_mode.empty()) {
    Settings record = applied(as_written);
    EXPECT_EQ(fields_changed(record), std::vector<std::string>()) << "not the default";
  } else if (c.settings.size() == 1) {
    // A run-mode section's line sets its setting in that run mode.
    Settings record = applied("RunMode = " + run_mode + "\n" + as_written);
    const FieldDescriptor* field = field_set_by(c.settings[0].key);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(fields_changed(record),
              (std::vector<std::string>{"RunMode", std::string(field->name)}));
  }

  const int port = free_port();
  std::string conf = "HTTPPort = " + std::to_string(port) + "\n";
  if (!run_mode.empty() && c.settings.size() == 1) conf += "RunMode = " + run_mode + "\n";
  conf += switched_on(c, [port](const std::string& key) {
    return std::to_string(key == "httpport" ? port : free_port());
  });
  Deployment site(conf);
  site.start();
  ASSERT_TRUE(site.wait_for_output("http server Running on http://"))
      << site.stdout_text() << site.stderr_text();
  EXPECT_TRUE(contains(site.stdout_text(), ":" + std::to_string(port) + "\n"))
      << site.stdout_text();
  EXPECT_EQ(Answer(round_trip(port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(site.stderr_text(), "");
}

INSTANTIATE_TEST_SUITE_P(ExampleLines, ExampleConfigTest, ::testing::ValuesIn(example_cases()),
                         [](const ::testing::TestParamInfo<ExampleCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace larch::e2e
