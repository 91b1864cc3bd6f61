#include "framework/templates/functions/compare.h"

#include <cstdint>
#include <stdexcept>

namespace larch::templates {
namespace {

using core::Kind;
using core::Value;
using Args = std::span<const Value>;

enum class Basic : std::uint8_t { Bool, Int, Uint, Float, Complex, Text };

[[noreturn]] void invalid_type() { throw std::runtime_error("invalid type for comparison"); }
[[noreturn]] void incompatible_types() {
  throw std::runtime_error("incompatible types for comparison");
}

Basic basic_kind(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool: return Basic::Bool;
    case Kind::Int: return Basic::Int;
    case Kind::Uint: return Basic::Uint;
    case Kind::Float: return Basic::Float;
    case Kind::Complex: return Basic::Complex;
    default:
      if (v.is_text_kind()) return Basic::Text;
      invalid_type();
  }
}

bool mixed_integers(Basic a, Basic b) {
  return (a == Basic::Int && b == Basic::Uint) || (a == Basic::Uint && b == Basic::Int);
}

// -1, 0 or 1 for a signed and an unsigned integer in either order.
int compare_integers(const Value& a, const Value& b) {
  if (a.kind() == Kind::Int) {
    if (a.as_int() < 0) return -1;
    const auto ua = static_cast<std::uint64_t>(a.as_int());
    return ua < b.as_uint() ? -1 : ua > b.as_uint() ? 1 : 0;
  }
  return -compare_integers(b, a);
}

bool equal_same_kind(Basic kind, const Value& a, const Value& b) {
  switch (kind) {
    case Basic::Bool: return a.as_bool() == b.as_bool();
    case Basic::Int: return a.as_int() == b.as_int();
    case Basic::Uint: return a.as_uint() == b.as_uint();
    case Basic::Float: return a.as_float() == b.as_float();
    case Basic::Complex: return a.as_complex() == b.as_complex();
    case Basic::Text: return a.as_text() == b.as_text();
  }
  return false;
}

}  // namespace

bool template_eq(const Value& first, std::span<const Value> rest) {
  const Basic k1 = basic_kind(first);
  if (rest.empty()) throw std::runtime_error("missing argument for comparison");
  for (const Value& other : rest) {
    const Basic k2 = basic_kind(other);
    if (k1 == k2) {
      if (equal_same_kind(k1, first, other)) return true;
    } else if (mixed_integers(k1, k2)) {
      return compare_integers(first, other) == 0;
    } else {
      incompatible_types();
    }
  }
  return false;
}

bool template_lt(const Value& a, const Value& b) {
  const Basic k1 = basic_kind(a);
  const Basic k2 = basic_kind(b);
  if (k1 != k2) {
    if (!mixed_integers(k1, k2)) incompatible_types();
    return compare_integers(a, b) < 0;
  }
  switch (k1) {
    case Basic::Int: return a.as_int() < b.as_int();
    case Basic::Uint: return a.as_uint() < b.as_uint();
    case Basic::Float: return a.as_float() < b.as_float();
    case Basic::Text: return a.as_text() < b.as_text();
    case Basic::Bool:
    case Basic::Complex: invalid_type();
  }
  return false;
}

bool template_le(const Value& a, const Value& b) {
  return template_lt(a, b) || template_eq(a, std::span<const Value>(&b, 1));
}

void add_compare_functions(FunctionTable& table) {
  using P = ParamKind;
  table.add("eq", {[](Args args) { return Value(template_eq(args[0], args.subspan(1))); },
                   {P::Any, P::Any},
                   true});
  table.add("ne", {[](Args args) { return Value(!template_eq(args[0], args.subspan(1))); },
                   {P::Any, P::Any}});
  table.add("lt", {[](Args args) { return Value(template_lt(args[0], args[1])); },
                   {P::Any, P::Any}});
  table.add("le", {[](Args args) { return Value(template_le(args[0], args[1])); },
                   {P::Any, P::Any}});
  table.add("gt", {[](Args args) { return Value(!template_le(args[0], args[1])); },
                   {P::Any, P::Any}});
  table.add("ge", {[](Args args) { return Value(!template_lt(args[0], args[1])); },
                   {P::Any, P::Any}});
}

}  // namespace larch::templates
