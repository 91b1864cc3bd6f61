#pragma once
// The first value of a logging call, with the position of the call site:
// logging functions take a Message so that SourceLocation::current()
// is evaluated where the call is written. A Message lives for one call only.

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "framework/core/value.h"
#include "framework/logs/source_location.h"

namespace larch::logs {

class Message {
 public:
  Message(const char* text, SourceLocation where = SourceLocation::current())
      : text_(text), where_(where) {}
  Message(std::string_view text, SourceLocation where = SourceLocation::current())
      : text_(text), where_(where) {}
  Message(const std::string& text, SourceLocation where = SourceLocation::current())
      : text_(text), where_(where) {}
  // A value of kind Text counts as text; any other value is not text.
  Message(core::Value value, SourceLocation where = SourceLocation::current())
      : value_(std::move(value)), is_text_(value_.kind() == core::Kind::Text), where_(where) {
    if (is_text_) text_ = value_.as_text();
  }

  // An exception is an error value with its what() as the message.
  Message(const std::exception& error, SourceLocation where = SourceLocation::current())
      : value_(core::Value::error(error.what())), is_text_(false), where_(where) {}

  bool is_text() const { return is_text_; }
  std::string_view text() const { return text_; }      // when is_text()
  const core::Value& value() const { return value_; }  // when !is_text()
  const SourceLocation& where() const { return where_; }

 private:
  std::string_view text_;
  core::Value value_;
  bool is_text_ = true;
  SourceLocation where_;
};

// Turns a logging argument into a Value. Text is referenced, not copied: the
// record is finished before the logging call returns. Exceptions and error
// codes become error values with their message.
template <typename T>
core::Value log_arg(const T& arg) {
  if constexpr (std::is_same_v<T, core::Value>) {
    return arg;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return core::Value::static_text(std::string_view(arg));
  } else if constexpr (std::is_base_of_v<std::exception, T>) {
    return core::Value::error(arg.what());
  } else if constexpr (std::is_same_v<T, std::error_code>) {
    return core::Value::error(arg.message());
  } else {
    return core::Value(arg);
  }
}

// Appends the message text of a logging call: text without arguments as it
// is ("%" included); text with arguments as the format, with " %v" appended
// once per argument when it holds no "%"; any other first value in its
// default text form, used likewise (with " %v" per argument, "%" or not).
void append_message_text(std::string& out, const Message& message,
                         std::span<const core::Value> args);

}  // namespace larch::logs
