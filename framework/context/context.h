#pragma once
// The request context: one per request in progress, taken from a pool and
// reset for each request. Every step of the request road reads the request
// and writes the answer through it.
//
// Status write: the first status written wins. Body write sets the started
// flag; a body written before any status goes out with 200 and leaves the
// written status at 0. The template data map is made when first used, so it
// is fresh for every request; its operations take the context's lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/context/form_parse.h"
#include "framework/context/route_params.h"
#include "framework/core/value.h"
#include "framework/http/request.h"
#include "framework/http/response_writer.h"
#include "framework/sessions/session.h"

namespace larch::context {

class Context {
 public:
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Binds the context to a new request; every other field takes its reset
  // value. Storage of the previous request is kept where it can be reused.
  void reset(http::ResponseWriter& response, http::Request& request);

  // Drops what the finished request left (its template data, its session)
  // when the context goes back to its pool.
  void release();

  http::Request& request() { return *request_; }
  const http::Request& request() const { return *request_; }
  http::ResponseWriter& response() { return *response_; }

  // Response operations.
  void write_status(int code);
  void write_body(std::string_view bytes);
  // Replaces the field; the name is put into canonical form.
  void set_header(std::string_view name, std::string_view value);

  bool started() const { return started_; }
  int written_status() const { return written_status_; }
  // A status to send when none has been written; 0 = none.
  int output_status() const { return output_status_; }
  void set_output_status(int code) { output_status_ = code; }

  bool compress() const { return compress_; }
  void set_compress(bool on) { compress_ = on; }

  RouteParams& params() { return params_; }
  const RouteParams& params() const { return params_; }

  // Template data: made empty when first asked for in a request.
  core::Map& data();
  void set_data(core::Value key, core::Value value);
  bool has_data() const { return data_present_; }
  // The same map, shared so that rendering can wrap it in a Value without a
  // copy; made when absent.
  std::shared_ptr<const core::Map> shared_data();

  // What the body step made: the URL query and form values, the files of an
  // upload, the body copy (CopyRequestBody only).
  Form& form() { return form_; }
  const Form& form() const { return form_; }

  // The request's session once started; null while sessions are off.
  sessions::Session* session() { return session_.active() ? &session_ : nullptr; }
  // Where the road starts and releases it; its storage serves every request.
  sessions::Session& session_slot() { return session_; }

  // The cross-site request forgery token once issued (EnableXSRF only).
  std::string& form_token() { return form_token_; }

  // Working space of the road's path steps, kept across requests.
  struct PathScratch {
    std::string lowered;
    std::string cleaned;
  };
  PathScratch& path_scratch() { return path_scratch_; }

 private:
  core::Map& data_locked();
  void drop_data();

  http::Request* request_ = nullptr;
  http::ResponseWriter* response_ = nullptr;
  bool started_ = false;
  int written_status_ = 0;
  int output_status_ = 0;
  bool compress_ = false;
  RouteParams params_;
  std::shared_ptr<core::Map> data_;  // kept across requests when no one else holds it
  bool data_present_ = false;
  Form form_;
  sessions::Session session_;
  std::string form_token_;
  PathScratch path_scratch_;
  std::mutex lock_;
};

}  // namespace larch::context
