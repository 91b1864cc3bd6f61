#pragma once
// The request that a web server describes in a FastCGI request's parameters
// (its CGI variables), in the form the HTTP layer gives the handler:
// REQUEST_METHOD; REQUEST_URI as the target, else SCRIPT_NAME and PATH_INFO
// (already decoded) with QUERY_STRING; QUERY_STRING as the query when given;
// SERVER_PROTOCOL ("HTTP/1.1" when missing); the HTTP_* parameters as header
// fields, in their order (HTTP_HOST as the host); CONTENT_TYPE and
// CONTENT_LENGTH where no HTTP_* parameter gave them; REMOTE_ADDR and
// REMOTE_PORT as the remote address ("ip:port", IPv6 in brackets).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/fastcgi/name_value.h"
#include "framework/http/request.h"

namespace larch::fastcgi {

// Why the parameters describe no request that can be served: the status to
// answer and the reason that follows the status text in the answer's body.
struct ParamsRefusal {
  int status = 400;
  std::string_view reason;
};

// Texts the request points into that the parameters do not hold as such.
struct RequestTexts {
  std::string target;
  std::string field_name;
};

// Fills `request` with views into the parameters' storage and `texts`; its
// body is left alone.
std::optional<ParamsRefusal> fill_request(std::span<const NameValue> params, RequestTexts& texts,
                                          http::Request& request);

}  // namespace larch::fastcgi
