#include "framework/controller/controller_base.h"

#include <charconv>
#include <chrono>

#include "framework/controller/default_answers.h"
#include "framework/controller/xsrf.h"
#include "framework/core/failure.h"
#include "framework/http/cookie.h"

namespace larch::controller {
namespace {

std::int64_t unix_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

[[noreturn]] void abort_to_error_page(context::Context& context, int status,
                                      std::string_view code) {
  context.set_output_status(status);
  throw core::Failure(core::Value::static_text(code));
}

}  // namespace

void ControllerBase::set_up(context::Context& context, std::string_view controller_name,
                            std::string_view action_name, ControllerBase& page,
                            const Services& services) {
  context_ = &context;
  data_ = &context.data();
  controller_name_ = controller_name;
  action_name_ = action_name;
  extra_methods_.clear();
  page_ = &page;
  template_name_.clear();
  layout_.clear();
  template_extension_ = "tpl";
  enable_render_ = true;
  enable_xsrf_check_ = true;
  services_ = &services;
}

std::string_view ControllerBase::xsrf_token() {
  if (!xsrf_token_.empty()) return xsrf_token_;
  std::string& token = context_->form_token();
  if (token.empty()) {
    const settings::Settings& settings = *services_->settings;
    const std::string& key = settings.WebConfig.XSRFKey;
    std::int64_t lifetime = xsrf_expire_ > 0 ? xsrf_expire_ : settings.WebConfig.XSRFExpire;
    std::int64_t now = unix_seconds_now();
    std::string_view cookie = http::find_cookie(context_->request().header, xsrf_cookie_name);
    if (auto valid = verify_xsrf_cookie(cookie, key, lifetime, now)) {
      token = std::move(*valid);
    } else {
      token = new_xsrf_token();
      context_->response().header().add(
          "Set-Cookie", xsrf_set_cookie(sign_xsrf_token(token, now, key), lifetime,
                                        settings.Listen.EnableHTTPS));
    }
  }
  xsrf_token_ = token;
  return xsrf_token_;
}

sessions::Session* ControllerBase::session() {
  if (!session_) session_ = context_->session();
  return session_;
}

bool ControllerBase::check_xsrf_cookie() {
  if (!enable_xsrf_check_) return true;
  const http::Header& header = context_->request().header;
  std::string_view sent = context_->form().values().get("_xsrf");
  if (sent.empty()) sent = header.get("X-Xsrftoken");
  if (sent.empty()) sent = header.get("X-Csrftoken");
  if (sent.empty()) abort_to_error_page(*context_, 422, "422");
  if (!same_token(sent, xsrf_token())) abort_to_error_page(*context_, 417, "417");
  return true;
}

void ControllerBase::Get() { answer_method_not_allowed(*context_); }
void ControllerBase::Post() { answer_method_not_allowed(*context_); }
void ControllerBase::Delete() { answer_method_not_allowed(*context_); }
void ControllerBase::Put() { answer_method_not_allowed(*context_); }
void ControllerBase::Head() { answer_method_not_allowed(*context_); }
void ControllerBase::Patch() { answer_method_not_allowed(*context_); }
void ControllerBase::Options() { answer_method_not_allowed(*context_); }
void ControllerBase::Trace() { answer_trace(*context_); }

bool ControllerBase::handler_func(std::string_view method) {
  auto found = extra_methods_.find(method);
  if (found == extra_methods_.end()) return false;
  found->second();
  return true;
}

std::optional<std::string> ControllerBase::render() {
  if (!enable_render_ || !services_->render) return std::nullopt;
  return services_->render(*this);
}

void ControllerBase::register_extra_method(std::string name, ExtraMethod handler) {
  extra_methods_.insert_or_assign(std::move(name), std::move(handler));
}

void ControllerBase::abort_with_body(int status, std::string_view body) {
  context_->set_output_status(status);
  if (services_->has_error_page && services_->has_error_page(body)) {
    throw core::Failure(core::Value(std::string(body)));
  }
  context_->write_status(status);
  context_->write_body(body);
  throw core::StopSignal();
}

void ControllerBase::abort_with_code(std::string_view code) {
  int status = 0;
  auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
  if (error != std::errc{} || end != code.data() + code.size()) status = 200;
  abort_with_body(status, code);
}

void ControllerBase::stop_request() { throw core::StopSignal(); }

}  // namespace larch::controller
