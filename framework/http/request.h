#pragma once
// One parsed request. The views point into the connection's buffers and stay
// valid until the handler has returned.

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/http/body_reader.h"
#include "framework/http/header.h"

namespace larch::http {

struct Request {
  std::string_view method;       // any token, exactly as sent ("GET", "get", "BREW")
  std::string_view target;       // the request target exactly as in the request line
  std::string path;              // percent-decoded path; empty when the target holds none
  std::string_view raw_query;    // after "?", undecoded, without the "?"
  std::string_view proto;        // "HTTP/1.1"
  int proto_major = 1;
  int proto_minor = 1;
  std::string_view host;         // from the target (absolute form) or the Host field
  Header header;                 // canonical names; no "Host", no "Transfer-Encoding"
  std::string_view transfer_encoding;  // "chunked" or empty
  std::int64_t content_length = -1;    // declared length; -1 when none is declared
  BodyReader* body = nullptr;    // never null while the handler runs
  std::string remote_addr;       // "ip:port", IPv6 in brackets
};

}  // namespace larch::http
