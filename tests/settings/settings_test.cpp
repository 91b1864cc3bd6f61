/*
 * Checks the default settings record and the table that describes its fields. The defaults are
 * compared with literal values, and two records are shown to share no containers. For the table,
 * fields_of() must keep a fixed order within a group, and each locate function must lead from a
 * Settings object to a member of its own, of the type the descriptor names. A field added to a
 * group changes the names or counts expected here.
 */
#include "framework/settings/settings.h"

#include <gtest/gtest.h>

#include <set>

namespace larch::settings {
namespace {

TEST(SettingsDefaults, HoldTheDocumentedValues) {
  const Settings s = build_defaults();
  EXPECT_EQ(s.AppName, "larch");
  EXPECT_EQ(s.RunMode, "prod");
  EXPECT_TRUE(s.RouterCaseSensitive);
  EXPECT_TRUE(s.RecoverPanic);
  EXPECT_FALSE(s.CopyRequestBody);
  EXPECT_FALSE(s.EnableGzip);
  EXPECT_TRUE(s.EnableErrorsShow);
  EXPECT_TRUE(s.EnableErrorsRender);
  EXPECT_EQ(s.ServerName, "larch/1.0.0");
  // No function is installed by default, so the member tests false even though RecoverPanic is on.
  EXPECT_FALSE(s.RecoverFunc);
  // 67108864 is 64 * 1024 * 1024, and the next value is 1024 * 1024 * 1024.
  EXPECT_EQ(s.MaxMemory, 67108864);
  EXPECT_EQ(s.MaxUploadSize, 1073741824);

  EXPECT_TRUE(s.Listen.EnableHTTP);
  EXPECT_FALSE(s.Listen.ListenTCP4);
  EXPECT_EQ(s.Listen.ServerTimeOut, 0);
  EXPECT_EQ(s.Listen.HTTPAddr, "");
  EXPECT_EQ(s.Listen.HTTPPort, 8080);
  EXPECT_TRUE(s.Listen.Domains.empty());
  EXPECT_EQ(s.Listen.TLSCacheDir, ".");
  EXPECT_EQ(s.Listen.HTTPSPort, 10443);
  EXPECT_EQ(s.Listen.AdminPort, 8088);
  EXPECT_EQ(s.Listen.ClientAuth, 4);

  EXPECT_TRUE(s.WebConfig.AutoRender);
  EXPECT_FALSE(s.WebConfig.EnableXSRF);
  EXPECT_EQ(s.WebConfig.StaticDir, (StringMap{{"/static", "static"}}));
  EXPECT_EQ(s.WebConfig.StaticExtensionsToGzip, (StringList{".css", ".js"}));
  EXPECT_EQ(s.WebConfig.StaticCacheFileSize, 102400);
  EXPECT_EQ(s.WebConfig.StaticCacheFileNum, 1000);
  EXPECT_EQ(s.WebConfig.TemplateLeft, "{{");
  EXPECT_EQ(s.WebConfig.TemplateRight, "}}");
  EXPECT_EQ(s.WebConfig.ViewsPath, "views");
  EXPECT_EQ(s.WebConfig.CommentRouterPath, "controllers");
  EXPECT_EQ(s.WebConfig.XSRFKey, "");
  EXPECT_EQ(s.WebConfig.XSRFExpire, 0);

  EXPECT_FALSE(s.WebConfig.Session.SessionOn);
  EXPECT_TRUE(s.WebConfig.Session.SessionAutoSetCookie);
  EXPECT_EQ(s.WebConfig.Session.SessionProvider, "memory");
  EXPECT_EQ(s.WebConfig.Session.SessionGCMaxLifetime, 3600);
  EXPECT_EQ(s.WebConfig.Session.SessionCookieSameSite, 1);

  EXPECT_FALSE(s.Log.AccessLogs);
  EXPECT_TRUE(s.Log.FileLineNum);
  EXPECT_EQ(s.Log.AccessLogsFormat, "APACHE_FORMAT");
  EXPECT_EQ(s.Log.Outputs, (StringMap{{"console", ""}}));
}

TEST(SettingsDefaults, FrameworkNamedTextsAreNotEmpty) {
  const Settings s = build_defaults();
  // The list holds pointers because a list of strings would copy each one.
  for (const std::string* text :
       {&s.AppName, &s.ServerName, &s.WebConfig.FlashName, &s.WebConfig.FlashSeparator,
        &s.WebConfig.Session.SessionName, &s.WebConfig.Session.SessionNameInHTTPHeader}) {
    EXPECT_FALSE(text->empty());
  }
}

TEST(SettingsDefaults, EachRecordOwnsItsContainers) {
  Settings first = build_defaults();
  // Changed before the second record is built: with shared containers, second would show two
  // StaticDir entries and no output.
  first.WebConfig.StaticDir["/img"] = "img";
  first.Log.Outputs.clear();
  const Settings second = build_defaults();
  EXPECT_EQ(second.WebConfig.StaticDir.size(), 1u);
  EXPECT_EQ(second.Log.Outputs.size(), 1u);
}

// The configuration reader depends on this order: the run mode changes once
// RunMode has been read.
TEST(FieldTable, KeepsDeclarationOrderPerGroup) {
  auto names = [](FieldGroup group) {
    std::vector<std::string_view> out;
    for (const FieldDescriptor* field : fields_of(group)) out.push_back(field->name);
    return out;
  };
  // RunMode stands second, so only AppName is read before it. Listen, WebConfig and Log come last,
  // which puts their fields under the run mode just read.
  EXPECT_EQ(names(FieldGroup::Top),
            (std::vector<std::string_view>{
                "AppName", "RunMode", "RouterCaseSensitive", "RecoverPanic", "CopyRequestBody",
                "EnableGzip", "EnableErrorsShow", "EnableErrorsRender", "ServerName",
                "RecoverFunc", "MaxMemory", "MaxUploadSize", "Listen", "WebConfig", "Log"}));
  EXPECT_EQ(names(FieldGroup::Log).back(), "Outputs");
  EXPECT_EQ(names(FieldGroup::WebConfig).back(), "Session");
  EXPECT_EQ(names(FieldGroup::Listen).size(), 22u);
  EXPECT_EQ(names(FieldGroup::WebConfig).size(), 17u);
  // Session is a single entry among the 17 of WebConfig; its own 14 fields are counted only here.
  EXPECT_EQ(names(FieldGroup::Session).size(), 14u);
  EXPECT_EQ(names(FieldGroup::Log).size(), 5u);
}

TEST(FieldTable, LocatorsPointIntoTheGivenRecordAndMatchTheirType) {
  Settings s = build_defaults();
  const auto* base = reinterpret_cast<const char*>(&s);
  // Addresses met so far. Two descriptors that lead to the same member, as after a copied table
  // row, show up as a failed insert.
  std::set<const void*> seen;
  for (const FieldDescriptor& field : field_table()) {
    // A group has no value of its own to point to. Its fields have their own entries, so locate is
    // null and must not be called.
    if (field.type == FieldType::Group) {
      EXPECT_EQ(field.locate, nullptr) << field.name;
      continue;
    }
    ASSERT_NE(field.locate, nullptr) << field.name;
    const FieldRef ref = field.locate(s);
    // Turns whichever pointer the variant holds into a plain address. An alternative that is not a
    // pointer gives null, which lies outside the record and fails the range check below.
    const void* where = std::visit(
        [](auto p) -> const void* {
          if constexpr (std::is_pointer_v<decltype(p)>) {
            return p;
          } else {
            return nullptr;
          }
        },
        ref);
    const auto* at = static_cast<const char*>(where);
    // Catches a locator that ignores its argument and points into some other object.
    EXPECT_TRUE(at >= base && at < base + sizeof s) << field.name;
    EXPECT_TRUE(seen.insert(where).second) << field.name << " shares a member";
    const bool type_fits = [&] {
      switch (field.type) {
        case FieldType::Bool: return std::holds_alternative<bool*>(ref);
        // Int and Int64 differ only in the table: both are stored as a 64-bit integer.
        case FieldType::Int:
        case FieldType::Int64: return std::holds_alternative<std::int64_t*>(ref);
        case FieldType::String: return std::holds_alternative<std::string*>(ref);
        case FieldType::StringList: return std::holds_alternative<StringList*>(ref);
        case FieldType::StringMap: return std::holds_alternative<StringMap*>(ref);
        case FieldType::Function: return std::holds_alternative<RecoverFunction*>(ref);
        case FieldType::Group: return false;
      }
      // Reached only for a value outside the enumerators; without it the lambda could end without
      // a result.
      return false;
    }();
    EXPECT_TRUE(type_fits) << field.name;
  }
}

}  // namespace
}  // namespace larch::settings
