#pragma once
// The body step of the request road: limits the request body, makes the body
// copy when asked, and parses the URL query and the form body (urlencoded for
// POST, PUT and PATCH; multipart for uploads of any method). Logging and the
// error answer are the road's; this says what happened.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/context/body_copy.h"
#include "framework/context/form_values.h"
#include "framework/context/limited_body.h"
#include "framework/context/multipart.h"
#include "framework/http/request.h"

namespace larch::context {

struct BodyLimits {
  std::int64_t max_memory = 64 << 20;        // `MaxMemory`
  std::int64_t max_upload_size = 1 << 30;    // `MaxUploadSize`
  bool copy_request_body = false;            // `CopyRequestBody`
};

struct BodyStepResult {
  enum class Outcome {
    ok,
    payload_too_large,  // copy asked for and the declared length is over `MaxMemory`
    parse_failed,       // `cause` tells why
  };
  Outcome outcome = Outcome::ok;
  std::string cause;

  bool ok() const { return outcome == Outcome::ok; }
  // 413 for a body over its limit, 500 for any other parse failure.
  int error_status() const;
};

// What the body step leaves for the rest of the request. It may replace
// `request.body` by a reader it owns, so it must outlive the request's use of
// the body. clear() removes any temporary files and keeps storage for reuse.
class Form {
 public:
  Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Body values then query values (urlencoded), or query values then part
  // values (upload).
  FormValues& values() { return values_; }
  const FormValues& values() const { return values_; }
  const MultipartForm& files() const { return files_; }
  // The body copy; empty when none was made.
  std::string_view body_copy() const { return body_copy_; }

  void clear();

 private:
  friend asio::awaitable<BodyStepResult> run_body_step(http::Request&, const BodyLimits&,
                                                       Form&);

  FormValues values_;
  MultipartForm files_;
  std::string body_copy_;
  std::string body_text_;  // an urlencoded body while it is parsed
  LimitedBody limited_body_;
  StringBody copy_body_;
  LimitedBody limited_copy_;
};

// The body step for a request whose method is neither GET nor HEAD. Clears
// `form` first.
asio::awaitable<BodyStepResult> run_body_step(http::Request& request, const BodyLimits& limits,
                                              Form& form);

}  // namespace larch::context
