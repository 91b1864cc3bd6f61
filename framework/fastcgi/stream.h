#pragma once
// One request on a FastCGI connection, from its BEGIN_REQUEST to its
// END_REQUEST: its parameters, the request built from them, its body and its
// answer. A connection keeps the streams it made for later requests.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/fastcgi/name_value.h"
#include "framework/fastcgi/request_params.h"
#include "framework/fastcgi/stdin_body.h"
#include "framework/fastcgi/stdout_response.h"
#include "framework/http/request.h"

namespace larch::fastcgi {

struct Stream {
  // `draining`: answered while its STDIN still comes, which is dropped.
  enum class Phase { unused, params, running, draining };

  Stream(http::EventLoop& loop, RecordOutput& output, const http::ErrorLog& error_log)
      : body(loop), response(output, error_log) {}

  std::uint16_t request_id = 0;
  Phase phase = Phase::unused;
  bool keep_connection = false;
  std::string params;  // the PARAMS stream as it arrives
  std::vector<NameValue> pairs;
  RequestTexts texts;
  http::Request request;
  StdinBody body;
  StdoutResponse response;
};

}  // namespace larch::fastcgi
