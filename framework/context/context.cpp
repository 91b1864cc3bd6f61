#include "framework/context/context.h"

namespace larch::context {

void Context::reset(http::ResponseWriter& response, http::Request& request) {
  request_ = &request;
  response_ = &response;
  started_ = false;
  written_status_ = 0;
  output_status_ = 0;
  compress_ = false;
  params_.clear();
  drop_data();
  form_.clear();
  session_.end();
  form_token_.clear();
}

void Context::release() {
  drop_data();
  form_.clear();
  session_.end();
  request_ = nullptr;
  response_ = nullptr;
}

void Context::drop_data() {
  // A map still held elsewhere (a rendered Value that outlived its request)
  // is let go; otherwise its storage serves the next request.
  if (data_ && data_.use_count() == 1) {
    data_->clear();
  } else {
    data_.reset();
  }
  data_present_ = false;
}

void Context::write_status(int code) {
  if (written_status_ > 0) return;
  written_status_ = code;
  started_ = true;
  response_->write_header(code);
}

void Context::write_body(std::string_view bytes) {
  started_ = true;
  response_->write(bytes);
}

void Context::set_header(std::string_view name, std::string_view value) {
  response_->header().set(name, value);
}

core::Map& Context::data_locked() {
  if (!data_) data_ = std::make_shared<core::Map>();
  data_present_ = true;
  return *data_;
}

core::Map& Context::data() {
  std::lock_guard guard(lock_);
  return data_locked();
}

void Context::set_data(core::Value key, core::Value value) {
  std::lock_guard guard(lock_);
  data_locked().set(std::move(key), std::move(value));
}

std::shared_ptr<const core::Map> Context::shared_data() {
  std::lock_guard guard(lock_);
  data_locked();
  return data_;
}

}  // namespace larch::context
