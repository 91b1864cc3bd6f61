#include "framework/templates/language/kind_name.h"

namespace larch::templates {

std::string kind_name(core::Kind kind) {
  using core::Kind;
  switch (kind) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Uint: return "uint";
    case Kind::Float: return "float";
    case Kind::Complex: return "complex";
    case Kind::Text: return "text";
    case Kind::Html: return "trusted markup";
    case Kind::HtmlAttr: return "trusted attribute";
    case Kind::JS: return "trusted JS";
    case Kind::JSStr: return "trusted JS string";
    case Kind::CSS: return "trusted CSS";
    case Kind::URL: return "trusted URL";
    case Kind::Srcset: return "trusted srcset";
    case Kind::Time: return "time";
    case Kind::List: return "list";
    case Kind::Map: return "map";
    case Kind::Record: return "record";
    case Kind::Function: return "function";
    case Kind::Error: return "error";
  }
  return "unknown";
}

std::string param_kind_name(ParamKind kind) {
  switch (kind) {
    case ParamKind::Any: return "any value";
    case ParamKind::Bool: return "bool";
    case ParamKind::Int: return "int";
    case ParamKind::Uint: return "uint";
    case ParamKind::Float: return "float";
    case ParamKind::Complex: return "complex";
    case ParamKind::Text: return "text";
    case ParamKind::Time: return "time";
    case ParamKind::List: return "list";
    case ParamKind::Map: return "map";
    case ParamKind::Record: return "record";
    case ParamKind::Function: return "function";
  }
  return "unknown";
}

}  // namespace larch::templates
