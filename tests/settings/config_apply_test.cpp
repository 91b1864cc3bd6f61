#include "framework/settings/config_apply.h"

#include <gtest/gtest.h>

#include <sstream>

#include "framework/settings/config_parser.h"
#include "tests/settings/fixture.h"
#include "tests/support/changed_fields.h"

namespace larch::settings {
namespace {

using testing::ScopedEnv;

struct Applied {
  Settings settings = build_defaults();
  std::string standard_error;
  std::optional<std::string> failure;  // the fatal stop's text
  std::vector<std::pair<StringMap, bool>> rebuilds;
};

Applied apply_text(std::string_view content,
                   std::optional<OutputRebuildFailure> rebuild_failure = std::nullopt) {
  Applied applied;
  const Configuration config(parse_text(content, "conf/app.conf"));
  std::ostringstream errors;
  const ApplyTargets targets{[&](const StringMap& outputs, bool file_line_num) {
                               applied.rebuilds.emplace_back(outputs, file_line_num);
                               return rebuild_failure;
                             },
                             errors};
  try {
    apply(applied.settings, config, targets);
  } catch (const ConfigError& error) {
    applied.failure = error.what();
  }
  applied.standard_error = errors.str();
  return applied;
}

struct FieldCase {
  const char* name;
  std::string_view content;
  std::function<void(const Settings&)> check;
  std::optional<std::string> run_mode_variable = std::nullopt;
};

TEST(ApplyFields, ReadEachFieldWithTheRunModeInForce) {
  const FieldCase cases[] = {
      {"run mode in default section selects the section for later fields",
       "RunMode = dev\n[dev]\nHTTPPort = 9090\n",
       [](const Settings& s) {
         EXPECT_EQ(s.RunMode, "dev");
         EXPECT_EQ(s.Listen.HTTPPort, 9090);
       }},
      {"run mode only inside its own section is never found",
       "[dev]\nRunMode = dev\nHTTPPort = 9090\n",
       [](const Settings& s) {
         EXPECT_EQ(s.RunMode, "prod");
         EXPECT_EQ(s.Listen.HTTPPort, 8080);
       }},
      {"AppName is read before RunMode, so prod's section wins",
       "RunMode = dev\n[prod]\nAppName = from-prod\n[dev]\nAppName = from-dev\n",
       [](const Settings& s) { EXPECT_EQ(s.AppName, "from-prod"); }},
      {"a run-mode value that is no boolean falls back to the default section",
       "RunMode = dev\nEnableGzip = true\n[dev]\nEnableGzip = sure\n",
       [](const Settings& s) { EXPECT_TRUE(s.EnableGzip); }},
      {"empty under the run mode falls back; empty everywhere keeps the default",
       "RunMode = dev\nViewsPath = pages\nTemplateLeft =\n[dev]\nViewsPath =\n",
       [](const Settings& s) {
         EXPECT_EQ(s.WebConfig.ViewsPath, "pages");
         EXPECT_EQ(s.WebConfig.TemplateLeft, "{{");
       }},
      {"keys are read without regard to case; the later line wins",
       "HTTPPORT = 1\nhttpport = 2\n",
       [](const Settings& s) { EXPECT_EQ(s.Listen.HTTPPort, 2); }},
      {"a comment after the port leaves the default", "HTTPPort = 9090 # comment\n",
       [](const Settings& s) { EXPECT_EQ(s.Listen.HTTPPort, 8080); }},
      {"a plus sign is part of an integer", "HTTPPort = +9090\nMaxMemory = -1\n",
       [](const Settings& s) {
         EXPECT_EQ(s.Listen.HTTPPort, 9090);
         EXPECT_EQ(s.MaxMemory, -1);
       }},
      {"hexadecimal and digit separators are ignored",
       "HTTPPort = 0x1F90\nServerTimeOut = 1_000\n",
       [](const Settings& s) {
         EXPECT_EQ(s.Listen.HTTPPort, 8080);
         EXPECT_EQ(s.Listen.ServerTimeOut, 0);
       }},
      {"off switches a boolean off", "RouterCaseSensitive = off\n",
       [](const Settings& s) { EXPECT_FALSE(s.RouterCaseSensitive); }},
      {"2 is no boolean", "RouterCaseSensitive = 2\n",
       [](const Settings& s) { EXPECT_TRUE(s.RouterCaseSensitive); }},
      {"fields of every group, Session included",
       "EnableHTTP = false\nAutoRender = no\nFileLineNum = 0\nSessionOn = true\n"
       "SessionGCMaxLifetime = 60\nSessionProvider = file\n",
       [](const Settings& s) {
         EXPECT_FALSE(s.Listen.EnableHTTP);
         EXPECT_FALSE(s.WebConfig.AutoRender);
         EXPECT_FALSE(s.Log.FileLineNum);
         EXPECT_TRUE(s.WebConfig.Session.SessionOn);
         EXPECT_EQ(s.WebConfig.Session.SessionGCMaxLifetime, 60);
         EXPECT_EQ(s.WebConfig.Session.SessionProvider, "file");
       }},
      {"lists, maps and the function are not read by their own name",
       "Domains = a.example\nOutputs = file,{}\nRecoverFunc = x\n",
       [](const Settings& s) {
         EXPECT_TRUE(s.Listen.Domains.empty());
         EXPECT_EQ(s.Log.Outputs, (StringMap{{"console", ""}}));
         EXPECT_FALSE(s.RecoverFunc);
       }},
      {"accepted keys that nothing reads are stored",
       "EnableDocs = true\nFlashName = F\nFlashSeparator = S\nCommentRouterPath = c\n",
       [](const Settings& s) {
         EXPECT_TRUE(s.WebConfig.EnableDocs);
         EXPECT_EQ(s.WebConfig.FlashName, "F");
         EXPECT_EQ(s.WebConfig.FlashSeparator, "S");
         EXPECT_EQ(s.WebConfig.CommentRouterPath, "c");
       }},
      {"the variable gives the final run mode but does not select the fields' section",
       "RunMode = staging\n[staging]\nHTTPPort = 1111\nStaticDir = fromstaging\n"
       "[dev]\nHTTPPort = 2222\nStaticDir = fromdev\n",
       [](const Settings& s) {
         EXPECT_EQ(s.RunMode, "dev");
         EXPECT_EQ(s.Listen.HTTPPort, 1111);
         EXPECT_EQ(s.WebConfig.StaticDir, (StringMap{{"/fromdev", "fromdev"}}));
       },
       "dev"},
      {"without the variable, RunMode is read again in its own section",
       "RunMode = staging\n[staging]\nRunMode = dev\n[dev]\nStaticDir = fromdev\n",
       [](const Settings& s) {
         EXPECT_EQ(s.RunMode, "dev");
         EXPECT_EQ(s.WebConfig.StaticDir, (StringMap{{"/fromdev", "fromdev"}}));
       }},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv run_mode(run_mode_variable, c.run_mode_variable);
    const Applied applied = apply_text(c.content);
    ASSERT_FALSE(applied.failure) << *applied.failure;
    c.check(applied.settings);
  }
}

TEST(ApplySpecialKeys, BuildTheStaticAndLogSettings) {
  const ScopedEnv run_mode(run_mode_variable, std::nullopt);
  const FieldCase cases[] = {
      {"one StaticDir item replaces the whole mapping", "StaticDir = public\n",
       [](const Settings& s) {
         EXPECT_EQ(s.WebConfig.StaticDir, (StringMap{{"/public", "public"}}));
       }},
      {"StaticDir items with and without a colon",
       "StaticDir = static /img/:public/img //down// x:a:b static:other\n",
       [](const Settings& s) {
         EXPECT_EQ(s.WebConfig.StaticDir,
                   (StringMap{{"/static", "other"},
                              {"/img", "public/img"},
                              {"/down", "//down//"},
                              {"/x", "a:b"}}));
       }},
      {"gzip endings trimmed, dotted, empty items dropped",
       "StaticExtensionsToGzip = css, .js, ,html\n",
       [](const Settings& s) {
         EXPECT_EQ(s.WebConfig.StaticExtensionsToGzip, (StringList{".css", ".js", ".html"}));
       }},
      {"commas only leave the list", "StaticExtensionsToGzip = , ,,\n",
       [](const Settings& s) {
         EXPECT_EQ(s.WebConfig.StaticExtensionsToGzip, (StringList{".css", ".js"}));
       }},
      {"cache settings read as integers", "StaticCacheFileSize = 10\nStaticCacheFileNum = x\n",
       [](const Settings& s) {
         EXPECT_EQ(s.WebConfig.StaticCacheFileSize, 10);
         EXPECT_EQ(s.WebConfig.StaticCacheFileNum, 1000);
       }},
      {"LogOutputs split at semicolons and first comma, untrimmed",
       "LogOutputs = console,{\"level\":7};file,{\"filename\":\"a,b\"};noComma;console, {}\n",
       [](const Settings& s) {
         EXPECT_EQ(s.Log.Outputs,
                   (StringMap{{"console", " {}"}, {"file", "{\"filename\":\"a,b\"}"}}));
       }},
      {"LogOutputs without commas empties the map", "LogOutputs = console\n",
       [](const Settings& s) { EXPECT_TRUE(s.Log.Outputs.empty()); }},
      {"special keys read with the final run mode",
       "RunMode = dev\nStaticDir = a\nLogOutputs = console,\n[dev]\nStaticDir = b\n",
       [](const Settings& s) {
         EXPECT_EQ(s.WebConfig.StaticDir, (StringMap{{"/b", "b"}}));
         EXPECT_EQ(s.Log.Outputs, (StringMap{{"console", ""}}));
       }},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Applied applied = apply_text(c.content);
    ASSERT_FALSE(applied.failure) << *applied.failure;
    c.check(applied.settings);
  }
}

TEST(ApplySectionDecoding, GroupSectionsSetTheirTextFields) {
  const ScopedEnv run_mode(run_mode_variable, std::nullopt);
  const Applied applied = apply_text(
      "HTTPAddr = 10.0.0.1\nViewsPath = v\n"
      "[listen]\nhttpaddr = 127.0.0.1\nUnknown = x\n"
      "[webconfig]\nViewsPath =\n"
      "[log]\nAccessLogsFormat = JSON_FORMAT\n"
      "[staging]\nanything = 1\n");
  ASSERT_FALSE(applied.failure) << *applied.failure;
  EXPECT_EQ(applied.settings.Listen.HTTPAddr, "127.0.0.1");
  EXPECT_EQ(applied.settings.WebConfig.ViewsPath, "");
  EXPECT_EQ(applied.settings.Log.AccessLogsFormat, "JSON_FORMAT");
  EXPECT_EQ(applied.standard_error, "");
}

TEST(ApplySectionDecoding, FailuresAreCollectedSortedAndStopStartUp) {
  const ScopedEnv run_mode(run_mode_variable, std::nullopt);
  const struct {
    const char* name;
    std::string_view content;
    std::string text;
  } cases[] = {
      {"integer in the listen section", "[listen]\nHTTPPort = 9090\n",
       "1 error(s) decoding:\n\n* 'Listen.HTTPPort' expected type 'int', got unconvertible "
       "type 'string', value: '9090'"},
      {"an empty section named after a text field", "[appname]\n",
       "1 error(s) decoding:\n\n* 'AppName' expected type 'string', got unconvertible type "
       "'std::map<std::string, std::string>', value: 'map[]'"},
      {"several failures, sorted by text",
       "[webconfig]\nStaticDir = x\nStaticExtensionsToGzip = .css\nsession = y\n"
       "EnableXSRF = true\nXSRFExpire = 5\n"
       "[listen]\nDomains = a\nServerTimeOut = 3\nHTTPAddr = kept\n"
       "[log]\nOutputs = console,\n"
       "[maxmemory]\nb = 2\na = 1\n",
       "9 error(s) decoding:\n\n"
       "* 'Listen.Domains': source data must be an array or slice, got string\n"
       "* 'Listen.ServerTimeOut' expected type 'int64', got unconvertible type 'string', "
       "value: '3'\n"
       "* 'Log.Outputs' expected a map, got 'string'\n"
       "* 'MaxMemory' expected type 'int64', got unconvertible type "
       "'std::map<std::string, std::string>', value: 'map[a:1 b:2]'\n"
       "* 'WebConfig.EnableXSRF' expected type 'bool', got unconvertible type 'string', "
       "value: 'true'\n"
       "* 'WebConfig.Session' expected a map, got 'string'\n"
       "* 'WebConfig.StaticDir' expected a map, got 'string'\n"
       "* 'WebConfig.StaticExtensionsToGzip': source data must be an array or slice, got "
       "string\n"
       "* 'WebConfig.XSRFExpire' expected type 'int', got unconvertible type 'string', "
       "value: '5'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Applied applied = apply_text(c.content);
    ASSERT_TRUE(applied.failure);
    EXPECT_EQ(*applied.failure, c.text);
    EXPECT_EQ(applied.standard_error,
              "Decoding the configuration file onto the settings failed. And if you are working "
              "on v1.x config file, please ignore this, err: " +
                  c.text + "\n");
    EXPECT_TRUE(applied.rebuilds.empty());
  }
}

TEST(ApplySectionDecoding, FieldsSetBeforeAFailureStaySet) {
  const ScopedEnv run_mode(run_mode_variable, std::nullopt);
  const Applied applied = apply_text("[listen]\nHTTPAddr = kept\nHTTPPort = 1\n");
  ASSERT_TRUE(applied.failure);
  EXPECT_EQ(applied.settings.Listen.HTTPAddr, "kept");
}

TEST(ApplyOutputRebuild, GetsOutputsAndPositionFlag) {
  const ScopedEnv run_mode(run_mode_variable, std::nullopt);
  const Applied applied = apply_text("FileLineNum = false\nLogOutputs = console,{}\n");
  ASSERT_FALSE(applied.failure);
  ASSERT_EQ(applied.rebuilds.size(), 1u);
  EXPECT_EQ(applied.rebuilds[0].first, (StringMap{{"console", "{}"}}));
  EXPECT_FALSE(applied.rebuilds[0].second);
}

TEST(ApplyOutputRebuild, FailureWritesItsLineAndStops) {
  const ScopedEnv run_mode(run_mode_variable, std::nullopt);
  const Applied applied = apply_text(
      "LogOutputs = nosuch,{\"a\":1}\n",
      OutputRebuildFailure{"nosuch", "{\"a\":1}",
                           "logs: unknown adaptername \"nosuch\" (forgotten Register?)"});
  ASSERT_TRUE(applied.failure);
  EXPECT_EQ(*applied.failure, "logs: unknown adaptername \"nosuch\" (forgotten Register?)");
  EXPECT_EQ(applied.standard_error,
            "nosuch with the config \"{\\\"a\\\":1}\" got err:logs: unknown adaptername "
            "\"nosuch\" (forgotten Register?)\n");
}

// A value of the field's type that differs from every default of that type.
std::string other_value(const FieldDescriptor& field) {
  switch (field.type) {
    case FieldType::Bool: return std::get<bool>(field.default_value) ? "false" : "true";
    case FieldType::Int:
    case FieldType::Int64: return "7";
    default: return "changed,x";
  }
}

// What the configuration reference says of each field: the key that sets
// it, or none.
TEST(ApplyFileKeys, EachKeySetsItsFieldAloneAndFieldsWithoutOneKeepTheirDefault) {
  const ScopedEnv run_mode(run_mode_variable, std::nullopt);
  for (const FieldDescriptor& field : field_table()) {
    if (field.type == FieldType::Group) continue;
    const std::string_view key = file_key(field);
    SCOPED_TRACE(std::string(field.name) + " by \"" + std::string(key) + "\"");
    Applied applied = apply_text(std::string(key.empty() ? field.name : key) + " = " +
                                 other_value(field) + "\n");
    ASSERT_FALSE(applied.failure) << *applied.failure;
    Settings defaults = build_defaults();
    const std::vector<std::string> expected =
        key.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(field.name)};
    EXPECT_EQ(larch::testing::changed_fields(applied.settings, defaults), expected);
  }
}

}  // namespace
}  // namespace larch::settings
