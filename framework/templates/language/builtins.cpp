#include "framework/templates/language/builtins.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "framework/core/formatter.h"
#include "framework/core/text_form.h"
#include "framework/templates/language/kind_name.h"

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;
using Args = std::span<const Value>;

// Failures are thrown; the executor makes their text the failure's message.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// print's rule: a blank between two operands when neither is text.
std::string print_text(Args args) {
  std::string out;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0 && !args[k].is_text_kind() && !args[k - 1].is_text_kind()) out += ' ';
    core::append_text(out, args[k]);
  }
  return out;
}

std::string println_text(Args args) {
  std::string out;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) out += ' ';
    core::append_text(out, args[k]);
  }
  out += '\n';
  return out;
}

// The text an escaper function works on: a single text as it is, anything
// else as print would write it.
std::string escaper_input(Args args) {
  if (args.size() == 1 && args[0].is_text_kind()) return std::string(args[0].as_text());
  return print_text(args);
}

std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;
      default: out += c;
    }
  }
  return out;
}

std::string js_escape(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '<': case '>': case '&': case '=': case '`': break;
      default:
        // U+2028 and U+2029 end a line in JS.
        if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
          continue;
        }
        if (c >= 0x20 && c != 0x7F) {
          out += static_cast<char>(c);
          continue;
        }
    }
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 0xF];
  }
  return out;
}

std::string query_escape(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// An index argument: a non-negative integer, or -1 for a negative one.
std::int64_t index_of(const Value& v, const char* what) {
  if (v.kind() == Kind::Int) return v.as_int() < 0 ? -1 : v.as_int();
  if (v.kind() == Kind::Uint) {
    if (v.as_uint() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail(std::string(what) + " out of range: " + core::to_text(v));
    }
    return static_cast<std::int64_t>(v.as_uint());
  }
  fail(std::string("cannot use a value of kind ") + kind_name(v.kind()) + " as " + what);
}

Value length(Args args) {
  const Value& v = args[0];
  switch (v.kind()) {
    case Kind::List: return Value(static_cast<std::int64_t>(v.as_list().size()));
    case Kind::Map: return Value(static_cast<std::int64_t>(v.as_map().size()));
    case Kind::Nil: fail("len of nil");
    default:
      if (v.is_text_kind()) return Value(static_cast<std::int64_t>(v.as_text().size()));
      fail("len of a value of kind " + kind_name(v.kind()));
  }
}

Value index(Args args) {
  Value v = args[0];
  for (const Value& key : args.subspan(1)) {
    switch (v.kind()) {
      case Kind::List: {
        const auto& list = v.as_list();
        std::int64_t i = index_of(key, "index");
        if (i < 0 || static_cast<std::size_t>(i) >= list.size()) {
          fail("index out of range: " + core::to_text(key));
        }
        v = list[static_cast<std::size_t>(i)];
        break;
      }
      case Kind::Map: {
        const Value* found = v.as_map().find(key);
        v = found ? *found : Value();
        break;
      }
      case Kind::Nil: fail("index of nil");
      default: {
        if (!v.is_text_kind()) fail("can't index a value of kind " + kind_name(v.kind()));
        std::string_view text = v.as_text();
        std::int64_t i = index_of(key, "index");
        if (i < 0 || static_cast<std::size_t>(i) >= text.size()) {
          fail("index out of range: " + core::to_text(key));
        }
        v = Value(static_cast<std::int64_t>(static_cast<unsigned char>(text[static_cast<std::size_t>(i)])));
      }
    }
  }
  return v;
}

Value slice(Args args) {
  const Value& v = args[0];
  Args bounds = args.subspan(1);
  if (bounds.size() > 3) fail("too many slice indexes: " + std::to_string(bounds.size()));
  std::size_t size;
  if (v.kind() == Kind::List) {
    size = v.as_list().size();
  } else if (v.is_text_kind()) {
    if (bounds.size() == 3) fail("cannot 3-index slice a text");
    size = v.as_text().size();
  } else if (v.is_nil()) {
    fail("slice of nil");
  } else {
    fail("can't slice a value of kind " + kind_name(v.kind()));
  }
  std::int64_t at[3] = {0, static_cast<std::int64_t>(size), static_cast<std::int64_t>(size)};
  for (std::size_t k = 0; k < bounds.size(); ++k) {
    at[k] = index_of(bounds[k], "slice index");
    if (at[k] < 0 || static_cast<std::size_t>(at[k]) > size) {
      fail("slice index out of range: " + core::to_text(bounds[k]));
    }
  }
  if (bounds.size() == 3 && at[1] > at[2]) {
    fail("invalid slice index: " + std::to_string(at[1]) + " > " + std::to_string(at[2]));
  }
  if (at[0] > at[1]) {
    fail("invalid slice index: " + std::to_string(at[0]) + " > " + std::to_string(at[1]));
  }
  auto first = static_cast<std::size_t>(at[0]);
  auto last = static_cast<std::size_t>(at[1]);
  if (v.kind() == Kind::List) {
    const auto& list = v.as_list();
    return Value(core::List(list.begin() + static_cast<std::ptrdiff_t>(first),
                            list.begin() + static_cast<std::ptrdiff_t>(last)));
  }
  return Value(v.kind(), std::string(v.as_text().substr(first, last - first)));
}

Value call(Args args) {
  const Value& f = args[0];
  if (f.is_nil()) fail("call of nil");
  if (f.kind() != Kind::Function) fail("call of a value of kind " + kind_name(f.kind()));
  if (!f.as_function()) fail("call of an empty function");
  return f.as_function()(args.subspan(1));
}

FunctionTable make_builtins() {
  using P = ParamKind;
  FunctionTable table;
  auto last = [](Args args) { return args.empty() ? Value() : args.back(); };
  table.add("and", {last, {P::Any, P::Any}, true, Evaluation::StopAtFalse});
  table.add("or", {last, {P::Any, P::Any}, true, Evaluation::StopAtTrue});
  table.add("not", {[](Args args) { return Value(!args[0].truthy()); }, {P::Any}});
  table.add("len", {length, {P::Any}});
  table.add("index", {index, {P::Any, P::Any}, true});
  table.add("slice", {slice, {P::Any, P::Any}, true});
  table.add("print", {[](Args args) { return Value(print_text(args)); }, {P::Any}, true});
  table.add("println", {[](Args args) { return Value(println_text(args)); }, {P::Any}, true});
  table.add("printf",
            {[](Args args) { return Value(core::format(args[0].as_text(), args.subspan(1))); },
             {P::Text, P::Any},
             true});
  table.add("html", {[](Args args) { return Value(html_escape(escaper_input(args))); }, {P::Any}, true});
  table.add("js", {[](Args args) { return Value(js_escape(escaper_input(args))); }, {P::Any}, true});
  table.add("urlquery",
            {[](Args args) { return Value(query_escape(escaper_input(args))); }, {P::Any}, true});
  table.add("call", {call, {P::Any, P::Any}, true});
  return table;
}

}  // namespace

const FunctionTable& builtin_functions() {
  static const FunctionTable table = make_builtins();
  return table;
}

}  // namespace larch::templates
