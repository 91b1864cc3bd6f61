#pragma once
// The settings record: one per process, built with its defaults at start-up,
// changed only while the configuration file is applied, read-only after.
//
// Member names are the configuration keys themselves. "int" and "int64"
// fields are both std::int64_t; they differ only in the type name that
// section decoding prints. The order, types and defaults of every field are
// kept in one place, the descriptor table (field_table()): the default
// constructor fills the record from it and the configuration reader walks it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace larch::context {
class Context;
}

namespace larch::settings {

inline constexpr std::string_view framework_name = "larch";
inline constexpr std::string_view framework_version = "1.0.0";

using StringList = std::vector<std::string>;
using StringMap = std::map<std::string, std::string>;

struct Settings;

// Run when request handling is left, to answer a failure. Empty in a fresh
// record: the module that owns the panic guard installs it at start-up.
using RecoverFunction = std::function<void(context::Context&, const Settings&)>;

struct SessionSettings {
  bool SessionOn{};
  bool SessionAutoSetCookie{};
  bool SessionDisableHTTPOnly{};
  bool SessionEnableSidInHTTPHeader{};
  bool SessionEnableSidInURLQuery{};
  std::string SessionProvider;
  std::string SessionName;
  std::int64_t SessionGCMaxLifetime{};
  std::string SessionProviderConfig;
  std::int64_t SessionCookieLifeTime{};
  std::string SessionDomain;
  std::string SessionNameInHTTPHeader;
  std::int64_t SessionCookieSameSite{};
  std::string SessionIDPrefix;
};

struct ListenSettings {
  bool Graceful{};
  bool ListenTCP4{};
  bool EnableHTTP{};
  bool AutoTLS{};
  bool EnableHTTPS{};
  bool EnableMutualHTTPS{};
  bool EnableAdmin{};
  bool EnableFcgi{};
  bool EnableStdIo{};
  std::int64_t ServerTimeOut{};
  std::string HTTPAddr;
  std::int64_t HTTPPort{};
  StringList Domains;
  std::string TLSCacheDir;
  std::string HTTPSAddr;
  std::int64_t HTTPSPort{};
  std::string HTTPSCertFile;
  std::string HTTPSKeyFile;
  std::string TrustCaFile;
  std::string AdminAddr;
  std::int64_t AdminPort{};
  std::int64_t ClientAuth{};
};

struct WebConfigSettings {
  bool AutoRender{};
  bool EnableDocs{};
  bool EnableXSRF{};
  bool DirectoryIndex{};
  std::string FlashName;
  std::string FlashSeparator;
  StringMap StaticDir;
  StringList StaticExtensionsToGzip;
  std::int64_t StaticCacheFileSize{};
  std::int64_t StaticCacheFileNum{};
  std::string TemplateLeft;
  std::string TemplateRight;
  std::string ViewsPath;
  std::string CommentRouterPath;
  std::string XSRFKey;
  std::int64_t XSRFExpire{};
  SessionSettings Session;
};

struct LogSettings {
  bool AccessLogs{};
  bool EnableStaticLogs{};
  bool FileLineNum{};
  std::string AccessLogsFormat;
  StringMap Outputs;
};

struct Settings {
  // Every field takes its default from the descriptor table.
  Settings();

  std::string AppName;
  std::string RunMode;
  bool RouterCaseSensitive{};
  bool RecoverPanic{};
  bool CopyRequestBody{};
  bool EnableGzip{};
  bool EnableErrorsShow{};
  bool EnableErrorsRender{};
  std::string ServerName;
  RecoverFunction RecoverFunc;
  std::int64_t MaxMemory{};
  std::int64_t MaxUploadSize{};
  ListenSettings Listen;
  WebConfigSettings WebConfig;
  LogSettings Log;
};

// A fresh record holding exactly the defaults (RecoverFunc still empty).
Settings build_defaults();

enum class FieldType { Bool, Int, Int64, String, StringList, StringMap, Function, Group };

// The declared type's name as messages print it: "bool", "int", "int64",
// "string", ...
std::string_view type_name(FieldType type);

enum class FieldGroup { Top, Listen, WebConfig, Session, Log };

// The group's field name at the top level ("Listen"...); empty for Top.
// Session is qualified by its own name, as section decoding never reaches it.
std::string_view group_name(FieldGroup group);

// Where a field lives inside a record; monostate for a group field.
using FieldRef = std::variant<std::monostate, bool*, std::int64_t*, std::string*, StringList*,
                              StringMap*, RecoverFunction*>;
// The same inside a record that is only read.
using ConstFieldRef =
    std::variant<std::monostate, const bool*, const std::int64_t*, const std::string*,
                 const StringList*, const StringMap*, const RecoverFunction*>;

// Finds a field in a record, changeable or read-only as the record is;
// null for a group field.
class FieldLocator {
 public:
  constexpr FieldLocator(std::nullptr_t = nullptr) {}
  constexpr FieldLocator(FieldRef (*in)(Settings&), ConstFieldRef (*in_read_only)(const Settings&))
      : in_(in), in_read_only_(in_read_only) {}

  FieldRef operator()(Settings& settings) const { return in_(settings); }
  ConstFieldRef operator()(const Settings& settings) const { return in_read_only_(settings); }
  constexpr bool operator==(std::nullptr_t) const { return in_ == nullptr; }

 private:
  FieldRef (*in_)(Settings&) = nullptr;
  ConstFieldRef (*in_read_only_)(const Settings&) = nullptr;
};
// A default; monostate for the function field and the groups.
using FieldValue = std::variant<std::monostate, bool, std::int64_t, std::string_view, StringList,
                                StringMap>;

struct FieldDescriptor {
  FieldGroup group;             // the group the field belongs to
  std::string_view name;        // the key, spelt as the settings spell it
  FieldType type;
  FieldValue default_value;
  FieldLocator locate;                 // null for a group field
  FieldGroup opens = FieldGroup::Top;  // for a group field: the group it holds
};

// Every field of every group, each group in declaration order; the groups
// follow one another as top level, Listen, WebConfig, Session, Log.
std::span<const FieldDescriptor> field_table();

// The fields of one group, in declaration order.
std::vector<const FieldDescriptor*> fields_of(FieldGroup group);

}  // namespace larch::settings
