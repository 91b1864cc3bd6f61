#include "framework/settings/settings.h"

#include <stdexcept>
#include <type_traits>

namespace larch::settings {
namespace {

template <auto First, auto... Rest>
auto& member(auto& object) {
  if constexpr (sizeof...(Rest) == 0) {
    return object.*First;
  } else {
    return member<Rest...>(object.*First);
  }
}

template <auto... Path>
FieldRef changeable(Settings& settings) {
  return &member<Path...>(settings);
}

template <auto... Path>
ConstFieldRef read_only(const Settings& settings) {
  return &member<Path...>(settings);
}

template <auto... Path>
constexpr FieldLocator at{&changeable<Path...>, &read_only<Path...>};

using S = Settings;
using L = ListenSettings;
using W = WebConfigSettings;
using Se = SessionSettings;
using Lo = LogSettings;
using G = FieldGroup;
using T = FieldType;
using I = std::int64_t;
using namespace std::string_view_literals;

const std::vector<FieldDescriptor>& table() {
  static const std::string server_name =
      std::string(framework_name) + "/" + std::string(framework_version);
  static const std::vector<FieldDescriptor> rows = {
      {G::Top, "AppName", T::String, framework_name, at<&S::AppName>},
      {G::Top, "RunMode", T::String, "prod"sv, at<&S::RunMode>},
      {G::Top, "RouterCaseSensitive", T::Bool, true, at<&S::RouterCaseSensitive>},
      {G::Top, "RecoverPanic", T::Bool, true, at<&S::RecoverPanic>},
      {G::Top, "CopyRequestBody", T::Bool, false, at<&S::CopyRequestBody>},
      {G::Top, "EnableGzip", T::Bool, false, at<&S::EnableGzip>},
      {G::Top, "EnableErrorsShow", T::Bool, true, at<&S::EnableErrorsShow>},
      {G::Top, "EnableErrorsRender", T::Bool, true, at<&S::EnableErrorsRender>},
      {G::Top, "ServerName", T::String, std::string_view(server_name), at<&S::ServerName>},
      {G::Top, "RecoverFunc", T::Function, {}, at<&S::RecoverFunc>},
      {G::Top, "MaxMemory", T::Int64, I{64} << 20, at<&S::MaxMemory>},
      {G::Top, "MaxUploadSize", T::Int64, I{1} << 30, at<&S::MaxUploadSize>},
      {G::Top, "Listen", T::Group, {}, nullptr, G::Listen},
      {G::Top, "WebConfig", T::Group, {}, nullptr, G::WebConfig},
      {G::Top, "Log", T::Group, {}, nullptr, G::Log},

      {G::Listen, "Graceful", T::Bool, false, at<&S::Listen, &L::Graceful>},
      {G::Listen, "ListenTCP4", T::Bool, false, at<&S::Listen, &L::ListenTCP4>},
      {G::Listen, "EnableHTTP", T::Bool, true, at<&S::Listen, &L::EnableHTTP>},
      {G::Listen, "AutoTLS", T::Bool, false, at<&S::Listen, &L::AutoTLS>},
      {G::Listen, "EnableHTTPS", T::Bool, false, at<&S::Listen, &L::EnableHTTPS>},
      {G::Listen, "EnableMutualHTTPS", T::Bool, false, at<&S::Listen, &L::EnableMutualHTTPS>},
      {G::Listen, "EnableAdmin", T::Bool, false, at<&S::Listen, &L::EnableAdmin>},
      {G::Listen, "EnableFcgi", T::Bool, false, at<&S::Listen, &L::EnableFcgi>},
      {G::Listen, "EnableStdIo", T::Bool, false, at<&S::Listen, &L::EnableStdIo>},
      {G::Listen, "ServerTimeOut", T::Int64, I{0}, at<&S::Listen, &L::ServerTimeOut>},
      {G::Listen, "HTTPAddr", T::String, ""sv, at<&S::Listen, &L::HTTPAddr>},
      {G::Listen, "HTTPPort", T::Int, I{8080}, at<&S::Listen, &L::HTTPPort>},
      {G::Listen, "Domains", T::StringList, StringList{}, at<&S::Listen, &L::Domains>},
      {G::Listen, "TLSCacheDir", T::String, "."sv, at<&S::Listen, &L::TLSCacheDir>},
      {G::Listen, "HTTPSAddr", T::String, ""sv, at<&S::Listen, &L::HTTPSAddr>},
      {G::Listen, "HTTPSPort", T::Int, I{10443}, at<&S::Listen, &L::HTTPSPort>},
      {G::Listen, "HTTPSCertFile", T::String, ""sv, at<&S::Listen, &L::HTTPSCertFile>},
      {G::Listen, "HTTPSKeyFile", T::String, ""sv, at<&S::Listen, &L::HTTPSKeyFile>},
      {G::Listen, "TrustCaFile", T::String, ""sv, at<&S::Listen, &L::TrustCaFile>},
      {G::Listen, "AdminAddr", T::String, ""sv, at<&S::Listen, &L::AdminAddr>},
      {G::Listen, "AdminPort", T::Int, I{8088}, at<&S::Listen, &L::AdminPort>},
      {G::Listen, "ClientAuth", T::Int, I{4}, at<&S::Listen, &L::ClientAuth>},

      {G::WebConfig, "AutoRender", T::Bool, true, at<&S::WebConfig, &W::AutoRender>},
      {G::WebConfig, "EnableDocs", T::Bool, false, at<&S::WebConfig, &W::EnableDocs>},
      {G::WebConfig, "EnableXSRF", T::Bool, false, at<&S::WebConfig, &W::EnableXSRF>},
      {G::WebConfig, "DirectoryIndex", T::Bool, false, at<&S::WebConfig, &W::DirectoryIndex>},
      {G::WebConfig, "FlashName", T::String, "LARCH_FLASH"sv, at<&S::WebConfig, &W::FlashName>},
      {G::WebConfig, "FlashSeparator", T::String, "LARCHFLASH"sv,
       at<&S::WebConfig, &W::FlashSeparator>},
      {G::WebConfig, "StaticDir", T::StringMap, StringMap{{"/static", "static"}},
       at<&S::WebConfig, &W::StaticDir>},
      {G::WebConfig, "StaticExtensionsToGzip", T::StringList, StringList{".css", ".js"},
       at<&S::WebConfig, &W::StaticExtensionsToGzip>},
      {G::WebConfig, "StaticCacheFileSize", T::Int, I{100} * 1024,
       at<&S::WebConfig, &W::StaticCacheFileSize>},
      {G::WebConfig, "StaticCacheFileNum", T::Int, I{1000},
       at<&S::WebConfig, &W::StaticCacheFileNum>},
      {G::WebConfig, "TemplateLeft", T::String, "{{"sv, at<&S::WebConfig, &W::TemplateLeft>},
      {G::WebConfig, "TemplateRight", T::String, "}}"sv, at<&S::WebConfig, &W::TemplateRight>},
      {G::WebConfig, "ViewsPath", T::String, "views"sv, at<&S::WebConfig, &W::ViewsPath>},
      {G::WebConfig, "CommentRouterPath", T::String, "controllers"sv,
       at<&S::WebConfig, &W::CommentRouterPath>},
      {G::WebConfig, "XSRFKey", T::String, ""sv, at<&S::WebConfig, &W::XSRFKey>},
      {G::WebConfig, "XSRFExpire", T::Int, I{0}, at<&S::WebConfig, &W::XSRFExpire>},
      {G::WebConfig, "Session", T::Group, {}, nullptr, G::Session},

      {G::Session, "SessionOn", T::Bool, false, at<&S::WebConfig, &W::Session, &Se::SessionOn>},
      {G::Session, "SessionAutoSetCookie", T::Bool, true,
       at<&S::WebConfig, &W::Session, &Se::SessionAutoSetCookie>},
      {G::Session, "SessionDisableHTTPOnly", T::Bool, false,
       at<&S::WebConfig, &W::Session, &Se::SessionDisableHTTPOnly>},
      {G::Session, "SessionEnableSidInHTTPHeader", T::Bool, false,
       at<&S::WebConfig, &W::Session, &Se::SessionEnableSidInHTTPHeader>},
      {G::Session, "SessionEnableSidInURLQuery", T::Bool, false,
       at<&S::WebConfig, &W::Session, &Se::SessionEnableSidInURLQuery>},
      {G::Session, "SessionProvider", T::String, "memory"sv,
       at<&S::WebConfig, &W::Session, &Se::SessionProvider>},
      {G::Session, "SessionName", T::String, "larch_session"sv,
       at<&S::WebConfig, &W::Session, &Se::SessionName>},
      {G::Session, "SessionGCMaxLifetime", T::Int64, I{3600},
       at<&S::WebConfig, &W::Session, &Se::SessionGCMaxLifetime>},
      {G::Session, "SessionProviderConfig", T::String, ""sv,
       at<&S::WebConfig, &W::Session, &Se::SessionProviderConfig>},
      {G::Session, "SessionCookieLifeTime", T::Int, I{0},
       at<&S::WebConfig, &W::Session, &Se::SessionCookieLifeTime>},
      {G::Session, "SessionDomain", T::String, ""sv,
       at<&S::WebConfig, &W::Session, &Se::SessionDomain>},
      {G::Session, "SessionNameInHTTPHeader", T::String, "Larch-Session-Id"sv,
       at<&S::WebConfig, &W::Session, &Se::SessionNameInHTTPHeader>},
      {G::Session, "SessionCookieSameSite", T::Int, I{1},
       at<&S::WebConfig, &W::Session, &Se::SessionCookieSameSite>},
      {G::Session, "SessionIDPrefix", T::String, ""sv,
       at<&S::WebConfig, &W::Session, &Se::SessionIDPrefix>},

      {G::Log, "AccessLogs", T::Bool, false, at<&S::Log, &Lo::AccessLogs>},
      {G::Log, "EnableStaticLogs", T::Bool, false, at<&S::Log, &Lo::EnableStaticLogs>},
      {G::Log, "FileLineNum", T::Bool, true, at<&S::Log, &Lo::FileLineNum>},
      {G::Log, "AccessLogsFormat", T::String, "APACHE_FORMAT"sv,
       at<&S::Log, &Lo::AccessLogsFormat>},
      {G::Log, "Outputs", T::StringMap, StringMap{{"console", ""}}, at<&S::Log, &Lo::Outputs>},
  };
  return rows;
}

// Puts a default into its field; a default of the wrong type is a fault in
// the table, caught by the first record ever built.
struct DefaultSetter {
  const FieldDescriptor& field;

  void operator()(std::monostate, const auto&) const {}
  void operator()(RecoverFunction* target, std::monostate) const { *target = {}; }
  void operator()(bool* target, bool value) const { *target = value; }
  void operator()(std::int64_t* target, std::int64_t value) const { *target = value; }
  void operator()(std::string* target, std::string_view value) const { *target = value; }
  void operator()(StringList* target, const StringList& value) const { *target = value; }
  void operator()(StringMap* target, const StringMap& value) const { *target = value; }
  void operator()(const auto&, const auto&) const {
    throw std::logic_error("settings: default of " + std::string(field.name) +
                           " does not fit its field");
  }
};

}  // namespace

Settings::Settings() {
  for (const FieldDescriptor& field : table()) {
    if (field.locate == nullptr) continue;
    std::visit(DefaultSetter{field}, field.locate(*this), field.default_value);
  }
}

Settings build_defaults() { return Settings{}; }

std::string_view type_name(FieldType type) {
  switch (type) {
    case FieldType::Bool: return "bool";
    case FieldType::Int: return "int";
    case FieldType::Int64: return "int64";
    case FieldType::String: return "string";
    case FieldType::StringList: return "std::vector<std::string>";
    case FieldType::StringMap: return "std::map<std::string, std::string>";
    case FieldType::Function:
      return "std::function<void(larch::context::Context&, const larch::settings::Settings&)>";
    case FieldType::Group: return "group";
  }
  return "";
}

std::string_view group_name(FieldGroup group) {
  switch (group) {
    case FieldGroup::Top: return "";
    case FieldGroup::Listen: return "Listen";
    case FieldGroup::WebConfig: return "WebConfig";
    case FieldGroup::Session: return "Session";
    case FieldGroup::Log: return "Log";
  }
  return "";
}

std::span<const FieldDescriptor> field_table() { return table(); }

std::vector<const FieldDescriptor*> fields_of(FieldGroup group) {
  std::vector<const FieldDescriptor*> fields;
  for (const FieldDescriptor& field : table()) {
    if (field.group == group) fields.push_back(&field);
  }
  return fields;
}

}  // namespace larch::settings
