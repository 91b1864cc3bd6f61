#include "framework/settings/field_descriptions.h"

#include <stdexcept>
#include <string>

namespace larch::settings {
namespace {

using G = FieldGroup;

constexpr FieldDescription descriptions[] = {
    {G::Top, "AppName",
     "name of the application; the heading of the dev failure page begins with it"},
    {G::Top, "RunMode",
     "the run mode: \"dev\" for development behaviour (the `Server` header, templates re-read "
     "on each render, the dev failure page, warnings on static files, a line per request); any "
     "other value behaves as \"prod\" and only names the file's section read first"},
    {G::Top, "RouterCaseSensitive",
     "routes match path segments case-sensitively; false lowers the request path and the "
     "registered patterns before matching"},
    {G::Top, "RecoverPanic",
     "a failure while a request is handled is caught and answered; false passes it on to the "
     "HTTP server, which logs \"http: panic serving ...\" and closes the connection"},
    {G::Top, "CopyRequestBody",
     "the request body is copied into the request context before dispatch; a body declared "
     "longer than `MaxMemory` gets the 413 error page"},
    {G::Top, "EnableGzip",
     "gzip or deflate for pages and for the static files named by `StaticExtensionsToGzip`, as "
     "the request's \"Accept-Encoding\" asks; tuned by \"gzipMinLength\", \"gzipCompressLevel\" "
     "and \"includedMethods\""},
    {G::Top, "EnableErrorsShow",
     "a failure whose value names a code with an error page is answered with that page"},
    {G::Top, "EnableErrorsRender",
     "in the \"dev\" run mode, a crash is answered with the dev failure page"},
    {G::Top, "ServerName", "the `Server` response header, sent in the \"dev\" run mode only"},
    {G::Top, "RecoverFunc",
     "the function that answers a failure leaving the request road: the panic guard, installed "
     "at start-up"},
    {G::Top, "MaxMemory",
     "bytes of a request body that form parsing keeps in memory, and the body limit of a "
     "request that is not a multipart upload (over it: 413)"},
    {G::Top, "MaxUploadSize", "body limit of a multipart request, in bytes (over it: 413)"},
    {G::Top, "Listen", "listening: the HTTP, HTTPS and admin listeners"},
    {G::Top, "WebConfig", "pages, templates, static files, forgery protection and sessions"},
    {G::Top, "Log", "the access log and the log outputs"},

    {G::Listen, "Graceful",
     "graceful mode: on SIGHUP a new copy of the program takes the listening sockets over while "
     "this one drains; SIGINT and SIGTERM drain and exit 0 within 60 s"},
    {G::Listen, "ListenTCP4", "the plain HTTP listener accepts IPv4 only"},
    {G::Listen, "EnableHTTP", "serve plain HTTP on `HTTPAddr` and `HTTPPort`"},
    {G::Listen, "AutoTLS",
     "with `EnableHTTPS` or `EnableMutualHTTPS`, the HTTPS listener obtains its certificates "
     "over ACME for the names in `Domains`, in place of `HTTPSCertFile` and `HTTPSKeyFile`"},
    {G::Listen, "EnableHTTPS",
     "serve HTTPS on `HTTPSAddr` and `HTTPSPort` as well; also marks the session and "
     "forgery-protection cookies `Secure`"},
    {G::Listen, "EnableMutualHTTPS",
     "HTTPS that asks clients for certificates, verified against `TrustCaFile` as `ClientAuth` "
     "says; a `TrustCaFile` that cannot be opened leaves HTTPS off, with a log line"},
    {G::Listen, "EnableAdmin", "the admin server, on `AdminAddr` and `AdminPort`"},
    {G::Listen, "EnableFcgi",
     "FastCGI in place of HTTP: on TCP at `HTTPAddr` and `HTTPPort`, or on a Unix-domain socket "
     "at the path `HTTPAddr` when `HTTPPort` is 0; the process ends when serving ends"},
    {G::Listen, "EnableStdIo",
     "with `EnableFcgi`, FastCGI on standard input: accepting on a listening socket there, else "
     "serving the one connection of standard input and output"},
    {G::Listen, "ServerTimeOut",
     "seconds within which a request must be read and its answer written, and after which an "
     "idle keep-alive connection is closed; 0 means none; FastCGI's time-outs are the web "
     "server's"},
    {G::Listen, "HTTPAddr",
     "host of the HTTP listener; empty means all interfaces; under `EnableFcgi` with `HTTPPort` "
     "0, the path of the Unix-domain socket"},
    {G::Listen, "HTTPPort", "port of the HTTP listener; 0 makes `HTTPAddr` alone the address"},
    {G::Listen, "Domains",
     "host names of the automatic certificates; the program gives none, so every handshake "
     "under `AutoTLS` is refused"},
    {G::Listen, "TLSCacheDir", "directory of the automatic certificates' cache and account key"},
    {G::Listen, "HTTPSAddr", "host of the HTTPS listener; empty means all interfaces"},
    {G::Listen, "HTTPSPort",
     "port of the HTTPS listener; 0 beside `EnableHTTP` leaves HTTPS off, with a log line"},
    {G::Listen, "HTTPSCertFile", "certificate chain file (PEM) of the HTTPS listener"},
    {G::Listen, "HTTPSKeyFile", "private-key file (PEM) of the HTTPS listener"},
    {G::Listen, "TrustCaFile", "authorities (PEM) that client certificates are verified against"},
    {G::Listen, "AdminAddr", "host of the admin server; empty means all interfaces"},
    {G::Listen, "AdminPort", "port of the admin server; 0 makes `AdminAddr` alone the address"},
    {G::Listen, "ClientAuth",
     "client certificates under mutual HTTPS: 0 none, 1 request, 2 require any, 3 verify if "
     "given, 4 require and verify"},

    {G::WebConfig, "AutoRender",
     "the named template is rendered after the handler returns, when nothing has been written"},
    {G::WebConfig, "EnableDocs", "read and stored; nothing reads it"},
    {G::WebConfig, "EnableXSRF",
     "forgery protection: a signed token cookie for every dispatched request, verified for "
     "POST, PUT and DELETE; start-up stops while `XSRFKey` is empty"},
    {G::WebConfig, "DirectoryIndex",
     "a static directory without \"index.html\" is listed (its path redirected to end in "
     "\"/\" first) in place of the 403 error page"},
    {G::WebConfig, "FlashName", "read and stored; nothing reads it"},
    {G::WebConfig, "FlashSeparator", "read and stored; nothing reads it"},
    {G::WebConfig, "StaticDir", "the static mapping: URL prefix to directory"},
    {G::WebConfig, "StaticExtensionsToGzip",
     "file-name endings of the static files that `EnableGzip` compresses, when they are kept in "
     "the in-memory cache"},
    {G::WebConfig, "StaticCacheFileSize",
     "largest static file, in bytes, kept in the in-memory cache; larger ones are read for "
     "every request"},
    {G::WebConfig, "StaticCacheFileNum", "entries of the in-memory cache of static files"},
    {G::WebConfig, "TemplateLeft", "left delimiter of template actions"},
    {G::WebConfig, "TemplateRight", "right delimiter of template actions"},
    {G::WebConfig, "ViewsPath",
     "directory, relative to the working directory, that the template set is built from"},
    {G::WebConfig, "CommentRouterPath", "read and stored; nothing reads it"},
    {G::WebConfig, "XSRFKey", "the secret that signs the forgery-protection cookie"},
    {G::WebConfig, "XSRFExpire",
     "lifetime of the forgery-protection cookie, in seconds, when the page controller sets none"},
    {G::WebConfig, "Session",
     "server-side sessions; \"sessionConfig\" can take the place of the whole group"},

    {G::Session, "SessionOn",
     "server-side sessions: a request that reaches the route lookup has a session before its "
     "controller runs, saved when the request is done"},
    {G::Session, "SessionAutoSetCookie", "the session cookie is set on the answers"},
    {G::Session, "SessionDisableHTTPOnly", "the session cookie goes without `HttpOnly`"},
    {G::Session, "SessionEnableSidInHTTPHeader",
     "the session id is also read from and written to the header `SessionNameInHTTPHeader`"},
    {G::Session, "SessionEnableSidInURLQuery",
     "the session id is also read from the query parameter `SessionName`"},
    {G::Session, "SessionProvider",
     "the session store: \"memory\", \"file\" or \"cookie\"; another name stops start-up"},
    {G::Session, "SessionName", "name of the session cookie"},
    {G::Session, "SessionGCMaxLifetime",
     "seconds after its last use that a session ends, and between two collections of ended "
     "sessions (at least once a minute)"},
    {G::Session, "SessionProviderConfig",
     "the store's configuration: a directory for \"file\", `{\"securityKey\": \"...\"}` for "
     "\"cookie\"; \"memory\" reads none"},
    {G::Session, "SessionCookieLifeTime",
     "`Max-Age` of the session cookie in seconds; 0 for a cookie that ends with the browser "
     "session"},
    {G::Session, "SessionDomain", "`Domain` attribute of the session cookie; empty for none"},
    {G::Session, "SessionNameInHTTPHeader", "name of the header that carries the session id"},
    {G::Session, "SessionCookieSameSite",
     "`SameSite` of the session cookie: 1 sends none, 2 Lax, 3 Strict, 4 None"},
    {G::Session, "SessionIDPrefix",
     "text put before every session id: at most 64 of A-Z, a-z, 0-9, \"_\" and \"-\""},

    {G::Log, "AccessLogs", "one access-log line per request"},
    {G::Log, "EnableStaticLogs",
     "the access log covers static files, \"/favicon.ico\" and \"/robots.txt\" too"},
    {G::Log, "FileLineNum",
     "console lines carry the source file and line; applied only when a configuration file "
     "was loaded"},
    {G::Log, "AccessLogsFormat",
     "form of the access-log line: \"APACHE_FORMAT\", any other text for JSON"},
    {G::Log, "Outputs", "the log outputs: output name to its configuration (JSON)"},
};

}  // namespace

std::span<const FieldDescription> field_descriptions() { return descriptions; }

std::string_view describe(const FieldDescriptor& field) {
  for (const FieldDescription& description : descriptions) {
    if (description.group == field.group && description.name == field.name) {
      return description.text;
    }
  }
  throw std::logic_error("settings: " + std::string(field.name) + " has no description");
}

}  // namespace larch::settings
