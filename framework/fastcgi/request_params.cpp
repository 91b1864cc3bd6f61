#include "framework/fastcgi/request_params.h"

#include "framework/core/field_text.h"
#include "framework/http/request_target.h"

namespace larch::fastcgi {
namespace {

struct Variables {
  std::string_view method, request_uri, script_name, path_info, query_string, protocol;
  std::string_view content_type, content_length, remote_addr, remote_port;
  bool has_request_uri = false;
  bool has_query_string = false;
  // What the HTTP_* parameters gave of the fields the request is built from.
  bool content_type_field = false;
  bool content_length_field = false;
  bool cache_control_field = false;
  std::string_view length_field;
  std::optional<std::string_view> pragma_field;
};

void read_variable(const NameValue& param, Variables& v) {
  const std::string_view name = param.name;
  const std::string_view value = param.value;
  // By length first: a web server sends a score of parameters per request.
  switch (name.size()) {
    case 9:
      if (name == "PATH_INFO") v.path_info = value;
      break;
    case 11:
      if (name == "REQUEST_URI") {
        v.request_uri = value;
        v.has_request_uri = true;
      } else if (name == "SCRIPT_NAME") {
        v.script_name = value;
      } else if (name == "REMOTE_ADDR") {
        v.remote_addr = value;
      } else if (name == "REMOTE_PORT") {
        v.remote_port = value;
      }
      break;
    case 12:
      if (name == "QUERY_STRING") {
        v.query_string = value;
        v.has_query_string = true;
      } else if (name == "CONTENT_TYPE") {
        v.content_type = value;
      }
      break;
    case 14:
      if (name == "REQUEST_METHOD") {
        v.method = value;
      } else if (name == "CONTENT_LENGTH") {
        v.content_length = value;
      }
      break;
    case 15:
      if (name == "SERVER_PROTOCOL") v.protocol = value;
      break;
    default:
      break;
  }
}

// HTTP_USER_AGENT is the field User-Agent. The host is the request's own,
// and a transfer coding is the web server's: neither is a field here, as
// over HTTP.
void add_field(const NameValue& param, Variables& v, RequestTexts& texts,
               http::Request& request) {
  const std::string_view name = param.name.substr(5);
  if (name == "HOST") {
    request.host = param.value;
    return;
  }
  if (name == "TRANSFER_ENCODING") return;
  if (name == "CONTENT_TYPE") {
    v.content_type_field = true;
  } else if (name == "CONTENT_LENGTH") {
    v.content_length_field = true;
    v.length_field = param.value;
  } else if (name == "CACHE_CONTROL") {
    v.cache_control_field = true;
  } else if (name == "PRAGMA" && !v.pragma_field) {
    v.pragma_field = param.value;
  }
  texts.field_name.assign(name);
  for (char& c : texts.field_name) {
    if (c == '_') c = '-';
  }
  request.header.add(texts.field_name, param.value);
}

void set_protocol(std::string_view protocol, http::Request& request) {
  request.proto = protocol.empty() ? std::string_view("HTTP/1.1") : protocol;
  request.proto_major = request.proto_minor = 1;
  const std::string_view p = request.proto;
  if (p.size() == 8 && p.starts_with("HTTP/") && p[6] == '.' && p[5] >= '0' && p[5] <= '9' &&
      p[7] >= '0' && p[7] <= '9') {
    request.proto_major = p[5] - '0';
    request.proto_minor = p[7] - '0';
  }
}

void set_remote_addr(const Variables& v, http::Request& request) {
  std::string& out = request.remote_addr;
  out.clear();
  const bool bracketed = !v.remote_port.empty() && v.remote_addr.find(':') != std::string_view::npos;
  if (bracketed) out.push_back('[');
  out.append(v.remote_addr);
  if (bracketed) out.push_back(']');
  if (!v.remote_port.empty()) out.append(":").append(v.remote_port);
}

}  // namespace

std::optional<ParamsRefusal> fill_request(std::span<const NameValue> params, RequestTexts& texts,
                                          http::Request& request) {
  Variables v;
  request.header.clear();
  request.host = {};
  for (const NameValue& param : params) {
    if (param.name.starts_with("HTTP_")) {
      add_field(param, v, texts, request);
    } else {
      read_variable(param, v);
    }
  }
  if (v.method.empty()) return ParamsRefusal{400, "missing REQUEST_METHOD"};
  request.method = v.method;
  set_protocol(v.protocol, request);
  set_remote_addr(v, request);

  if (v.has_request_uri) {
    const auto parts = http::split_target(v.method, v.request_uri);
    if (!parts) return ParamsRefusal{400, "malformed request target"};
    request.target = v.request_uri;
    http::percent_decode(parts->path, request.path);
    request.raw_query = v.has_query_string ? v.query_string : parts->query;
    if (parts->host_from_target) request.host = parts->host;
  } else {
    texts.target.assign(v.script_name).append(v.path_info);
    request.path = texts.target;
    if (!v.query_string.empty()) texts.target.append("?").append(v.query_string);
    request.target = texts.target;
    request.raw_query = v.query_string;
  }

  if (!v.content_type_field && !v.content_type.empty()) {
    request.header.add("Content-Type", v.content_type);
  }
  if (!v.content_length_field && !v.content_length.empty()) {
    request.header.add("Content-Length", v.content_length);
    v.length_field = v.content_length;
  }
  request.content_length = -1;
  if (!v.length_field.empty()) {
    const std::optional<std::int64_t> declared = core::parse_decimal(v.length_field);
    if (!declared) return ParamsRefusal{400, "bad Content-Length"};
    request.content_length = *declared;
  }
  // As over HTTP: an HTTP/1.0 cache directive read the way HTTP/1.1 says it.
  if (v.pragma_field == "no-cache" && !v.cache_control_field) {
    request.header.add("Cache-Control", "no-cache");
  }
  request.transfer_encoding = {};
  return std::nullopt;
}

}  // namespace larch::fastcgi
