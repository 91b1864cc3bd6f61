#include "framework/settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>

namespace larch::settings {
namespace {

using namespace std::string_view_literals;
using I = std::int64_t;

// The documented default of every field, in declaration order, group by
// group; the group fields themselves hold no value and have no row.
struct DefaultRow {
  std::string_view field;  // qualified by its group: "Listen.HTTPPort"
  FieldValue value;        // monostate: the function field, empty
};

const DefaultRow default_rows[] = {
    {"AppName", "larch"sv},
    {"RunMode", "prod"sv},
    {"RouterCaseSensitive", true},
    {"RecoverPanic", true},
    {"CopyRequestBody", false},
    {"EnableGzip", false},
    {"EnableErrorsShow", true},
    {"EnableErrorsRender", true},
    {"ServerName", "larch/1.0.0"sv},
    {"RecoverFunc", {}},
    {"MaxMemory", I{67108864}},
    {"MaxUploadSize", I{1073741824}},

    {"Listen.Graceful", false},
    {"Listen.ListenTCP4", false},
    {"Listen.EnableHTTP", true},
    {"Listen.AutoTLS", false},
    {"Listen.EnableHTTPS", false},
    {"Listen.EnableMutualHTTPS", false},
    {"Listen.EnableAdmin", false},
    {"Listen.EnableFcgi", false},
    {"Listen.EnableStdIo", false},
    {"Listen.ServerTimeOut", I{0}},
    {"Listen.HTTPAddr", ""sv},
    {"Listen.HTTPPort", I{8080}},
    {"Listen.Domains", StringList{}},
    {"Listen.TLSCacheDir", "."sv},
    {"Listen.HTTPSAddr", ""sv},
    {"Listen.HTTPSPort", I{10443}},
    {"Listen.HTTPSCertFile", ""sv},
    {"Listen.HTTPSKeyFile", ""sv},
    {"Listen.TrustCaFile", ""sv},
    {"Listen.AdminAddr", ""sv},
    {"Listen.AdminPort", I{8088}},
    {"Listen.ClientAuth", I{4}},

    {"WebConfig.AutoRender", true},
    {"WebConfig.EnableDocs", false},
    {"WebConfig.EnableXSRF", false},
    {"WebConfig.DirectoryIndex", false},
    {"WebConfig.FlashName", "LARCH_FLASH"sv},
    {"WebConfig.FlashSeparator", "LARCHFLASH"sv},
    {"WebConfig.StaticDir", StringMap{{"/static", "static"}}},
    {"WebConfig.StaticExtensionsToGzip", StringList{".css", ".js"}},
    {"WebConfig.StaticCacheFileSize", I{102400}},
    {"WebConfig.StaticCacheFileNum", I{1000}},
    {"WebConfig.TemplateLeft", "{{"sv},
    {"WebConfig.TemplateRight", "}}"sv},
    {"WebConfig.ViewsPath", "views"sv},
    {"WebConfig.CommentRouterPath", "controllers"sv},
    {"WebConfig.XSRFKey", ""sv},
    {"WebConfig.XSRFExpire", I{0}},

    {"Session.SessionOn", false},
    {"Session.SessionAutoSetCookie", true},
    {"Session.SessionDisableHTTPOnly", false},
    {"Session.SessionEnableSidInHTTPHeader", false},
    {"Session.SessionEnableSidInURLQuery", false},
    {"Session.SessionProvider", "memory"sv},
    {"Session.SessionName", "larch_session"sv},
    {"Session.SessionGCMaxLifetime", I{3600}},
    {"Session.SessionProviderConfig", ""sv},
    {"Session.SessionCookieLifeTime", I{0}},
    {"Session.SessionDomain", ""sv},
    {"Session.SessionNameInHTTPHeader", "Larch-Session-Id"sv},
    {"Session.SessionCookieSameSite", I{1}},
    {"Session.SessionIDPrefix", ""sv},

    {"Log.AccessLogs", false},
    {"Log.EnableStaticLogs", false},
    {"Log.FileLineNum", true},
    {"Log.AccessLogsFormat", "APACHE_FORMAT"sv},
    {"Log.Outputs", StringMap{{"console", ""}}},
};

// A field's value and a row's default in one printed form, which differs
// between types as well as between values.
std::string shown(bool value) { return value ? "true" : "false"; }
std::string shown(std::int64_t value) { return std::to_string(value); }
std::string shown(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string shown(const std::string& text) { return shown(std::string_view(text)); }
std::string shown(const StringList& list) {
  std::string text = "[";
  for (const std::string& item : list) text += shown(item) + " ";
  return text + "]";
}
std::string shown(const StringMap& map) {
  std::string text = "{";
  for (const auto& [key, value] : map) text += shown(key) + ": " + shown(value) + " ";
  return text + "}";
}
std::string shown(const RecoverFunction& function) { return function ? "a function" : "none"; }
std::string shown(std::monostate) { return "none"; }
std::string shown(const FieldRef& field) {
  return std::visit(
      [](auto at) -> std::string {
        if constexpr (std::is_pointer_v<decltype(at)>) {
          return shown(*at);
        } else {
          return "a group";
        }
      },
      field);
}
std::string shown(const FieldValue& value) {
  return std::visit([](const auto& held) { return shown(held); }, value);
}

// The field table, walked: every field has its row, the rows stand in the
// table's order (which the configuration reader depends on: the run mode
// changes once RunMode has been read), and every row names a field.
TEST(SettingsDefaults, EveryFieldHoldsTheDefaultOfItsRowInDeclarationOrder) {
  Settings record = build_defaults();
  const DefaultRow* previous = nullptr;
  std::set<std::string_view> walked;
  for (const FieldDescriptor& field : field_table()) {
    if (field.type == FieldType::Group) continue;
    std::string name(group_name(field.group));
    if (!name.empty()) name += '.';
    name += field.name;
    const DefaultRow* row = std::find_if(std::begin(default_rows), std::end(default_rows),
                                         [&](const DefaultRow& r) { return r.field == name; });
    if (row == std::end(default_rows)) {
      ADD_FAILURE() << name << " has no row of its default";
      continue;
    }
    walked.insert(row->field);
    EXPECT_TRUE(previous == nullptr || row > previous)
        << name << " follows " << previous->field << " in the field table, not in the rows";
    previous = row;
    EXPECT_EQ(shown(field.locate(record)), shown(row->value)) << name;
  }
  for (const DefaultRow& row : default_rows) {
    EXPECT_TRUE(walked.contains(row.field)) << row.field << " is no field of the table";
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

TEST(FieldTable, LocatorsPointIntoTheGivenRecordAndMatchTheirType) {
  Settings s = build_defaults();
  const auto* base = reinterpret_cast<const char*>(&s);
  std::set<const void*> seen;
  for (const FieldDescriptor& field : field_table()) {
    if (field.type == FieldType::Group) {
      EXPECT_EQ(field.locate, nullptr) << field.name;
      continue;
    }
    ASSERT_NE(field.locate, nullptr) << field.name;
    const FieldRef ref = field.locate(s);
    const auto address = [](auto p) -> const void* {
      if constexpr (std::is_pointer_v<decltype(p)>) {
        return p;
      } else {
        return nullptr;
      }
    };
    const void* where = std::visit(address, ref);
    // A record that is only read is found through the same member and type.
    const ConstFieldRef read_only = field.locate(std::as_const(s));
    EXPECT_EQ(std::visit(address, read_only), where) << field.name;
    EXPECT_EQ(read_only.index(), ref.index()) << field.name;
    const auto* at = static_cast<const char*>(where);
    EXPECT_TRUE(at >= base && at < base + sizeof s) << field.name;
    EXPECT_TRUE(seen.insert(where).second) << field.name << " shares a member";
    const bool type_fits = [&] {
      switch (field.type) {
        case FieldType::Bool: return std::holds_alternative<bool*>(ref);
        case FieldType::Int:
        case FieldType::Int64: return std::holds_alternative<std::int64_t*>(ref);
        case FieldType::String: return std::holds_alternative<std::string*>(ref);
        case FieldType::StringList: return std::holds_alternative<StringList*>(ref);
        case FieldType::StringMap: return std::holds_alternative<StringMap*>(ref);
        case FieldType::Function: return std::holds_alternative<RecoverFunction*>(ref);
        case FieldType::Group: return false;
      }
      return false;
    }();
    EXPECT_TRUE(type_fits) << field.name;
  }
}

}  // namespace
}  // namespace larch::settings
