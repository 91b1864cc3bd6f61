#pragma once
// The controller base: the per-request state of a page controller and the
// operations the dispatch calls, each overridable. A page controller derives
// from Page<Self> (page.h) and overrides the method handlers it serves; the
// base's own handlers give the plain-text 405 answer, and for TRACE the echo.
//
// Abort operations end the handler: with the stop signal (core::StopSignal)
// or with a failure (core::Failure) whose value is a code that has an error
// page, which the panic guard answers with that page.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/context/context.h"
#include "framework/controller/services.h"
#include "framework/core/value.h"
#include "framework/sessions/session.h"

namespace larch::controller {

class ControllerBase {
 public:
  using ExtraMethod = std::function<void()>;

  ControllerBase() = default;
  ControllerBase(const ControllerBase&) = default;
  ControllerBase& operator=(const ControllerBase&) = delete;
  virtual ~ControllerBase() = default;

  // A new controller whose state is a copy of this one.
  virtual std::unique_ptr<ControllerBase> clone() const = 0;

  // The operations the dispatch calls, in calling order.
  virtual void set_up(context::Context& context, std::string_view controller_name,
                      std::string_view action_name, ControllerBase& page,
                      const Services& services);
  virtual void prepare() {}
  // Issues the request's forgery token, setting the "_xsrf" cookie when the
  // request brings no valid one.
  virtual std::string_view xsrf_token();
  // True when the check passes; a missing token ends the handler with "422",
  // a wrong one with "417".
  virtual bool check_xsrf_cookie();
  virtual void url_mapping() {}
  virtual void Get();
  virtual void Post();
  virtual void Delete();
  virtual void Put();
  virtual void Head();
  virtual void Patch();
  virtual void Options();
  virtual void Trace();
  // Runs the extra method registered under the name; false when there is none.
  virtual bool handler_func(std::string_view method);
  // Renders the named template; the error text of a failed render, if any.
  virtual std::optional<std::string> render();
  virtual void finish() {}

  // Offered to handlers and hooks.
  std::pair<std::string_view, std::string_view> controller_and_action() const {
    return {controller_name_, action_name_};
  }
  void register_extra_method(std::string name, ExtraMethod handler);
  [[noreturn]] void abort_with_body(int status, std::string_view body);
  [[noreturn]] void abort_with_code(std::string_view code);
  [[noreturn]] void stop_request();

  // What the render step reads.
  context::Context& context() const { return *context_; }
  core::Map& data() const { return *data_; }
  std::string_view template_name() const { return template_name_; }
  std::string_view view_path() const { return view_path_; }
  std::string_view layout() const { return layout_; }
  const std::map<std::string, std::string>* layout_sections() const {
    return layout_sections_.get();
  }
  std::string_view template_prefix() const { return template_prefix_; }
  std::string_view template_extension() const { return template_extension_; }
  bool render_enabled() const { return enable_render_; }
  ControllerBase& page() const { return *page_; }
  const Services& services() const { return *services_; }

  // The request's session, taken from the request context the first time a
  // handler asks for it; null unless sessions are on.
  sessions::Session* session();

  void set_template_name(std::string name) { template_name_ = std::move(name); }
  void set_render_enabled(bool on) { enable_render_ = on; }
  void set_xsrf_check_enabled(bool on) { enable_xsrf_check_ = on; }
  void set_xsrf_expire(std::int64_t seconds) { xsrf_expire_ = seconds; }

 private:
  context::Context* context_ = nullptr;
  core::Map* data_ = nullptr;
  std::string_view controller_name_;
  std::string_view action_name_;
  std::map<std::string, ExtraMethod, std::less<>> extra_methods_;
  ControllerBase* page_ = nullptr;
  std::string template_name_;
  std::string view_path_;
  std::string layout_;
  std::shared_ptr<std::map<std::string, std::string>> layout_sections_;
  std::string template_prefix_;
  std::string template_extension_;
  bool enable_render_ = true;
  bool enable_xsrf_check_ = true;
  std::string xsrf_token_;
  std::int64_t xsrf_expire_ = 0;
  sessions::Session* session_ = nullptr;

  const Services* services_ = nullptr;
};

}  // namespace larch::controller
