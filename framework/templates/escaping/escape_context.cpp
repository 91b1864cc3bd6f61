#include "framework/templates/escaping/escape_context.h"

#include <array>
#include <string_view>

#include "framework/core/ascii_case.h"

namespace larch::templates {
namespace {

const char* state_name(State s) {
  switch (s) {
    case State::Text: return "element text";
    case State::RCDATA: return "RCDATA";
    case State::TagName: return "tag name";
    case State::Tag: return "tag";
    case State::AttrName: return "attribute name";
    case State::AfterName: return "after attribute name";
    case State::BeforeValue: return "before attribute value";
    case State::Attr: return "attribute value";
    case State::URL: return "URL";
    case State::Srcset: return "srcset";
    case State::JS: return "JS";
    case State::JSDqStr: return "JS string (double quoted)";
    case State::JSSqStr: return "JS string (single quoted)";
    case State::JSTmplLit: return "JS template literal";
    case State::JSRegexp: return "JS regexp";
    case State::JSRegexpClass: return "JS regexp character class";
    case State::JSBlockCmt: return "JS block comment";
    case State::JSLineCmt: return "JS line comment";
    case State::CSS: return "CSS";
    case State::CSSDqStr: return "CSS string (double quoted)";
    case State::CSSSqStr: return "CSS string (single quoted)";
    case State::CSSDqURL: return "CSS url(\"...\")";
    case State::CSSSqURL: return "CSS url('...')";
    case State::CSSURL: return "CSS url(...)";
    case State::CSSBlockCmt: return "CSS comment";
    case State::HTMLCmt: return "HTML comment";
  }
  return "?";
}

const char* element_name(Element e) {
  switch (e) {
    case Element::None: return "";
    case Element::Script: return "script";
    case Element::Style: return "style";
    case Element::Textarea: return "textarea";
    case Element::Title: return "title";
  }
  return "";
}

bool is_url_attr_name(std::string_view n) {
  static constexpr std::array<std::string_view, 15> names = {
      "href",     "src",  "action", "formaction", "cite",     "data",  "poster", "background",
      "longdesc", "manifest", "icon", "codebase", "classid", "profile", "usemap"};
  for (auto name : names)
    if (n == name) return true;
  return n.find("url") != std::string_view::npos || n.find("uri") != std::string_view::npos ||
         n.find("src") != std::string_view::npos;
}

}  // namespace

AttrKind attr_kind_of(std::string_view raw_name, Element element) {
  std::string name = core::ascii::to_lower(raw_name);
  if (name.starts_with("xmlns")) return AttrKind::URL;
  if (auto colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
  if (name.starts_with("on")) return AttrKind::Script;
  if (name == "style") return AttrKind::Style;
  if (name == "srcset") return AttrKind::Srcset;
  if (is_url_attr_name(name)) return AttrKind::URL;
  if (name == "type" && element == Element::Script) return AttrKind::ScriptType;
  return AttrKind::Plain;
}

namespace {

bool tag_like(State s) {
  return s == State::Tag || s == State::AttrName || s == State::AfterName;
}

int tag_rank(State s) {
  return s == State::AttrName ? 2 : s == State::AfterName ? 1 : 0;
}

}  // namespace

bool in_js(State s) { return s >= State::JS && s <= State::JSLineCmt; }

bool in_css(State s) { return s >= State::CSS && s <= State::CSSBlockCmt; }

std::string describe(const EscapeContext& c) {
  std::string out = state_name(c.state);
  if (c.state == State::URL || c.state == State::CSSURL || c.state == State::CSSDqURL ||
      c.state == State::CSSSqURL) {
    static constexpr const char* parts[] = {" (start)", " (scheme or path)",
                                            " (scheme or path, after a value)", " (path)",
                                            " (query or fragment)", " (part unknown)"};
    out += parts[static_cast<int>(c.url_part)];
  }
  if (c.state == State::JS) {
    out += c.js_ctx == JsCtx::Regexp  ? " (expression expected)"
           : c.js_ctx == JsCtx::DivOp ? " (operator expected)"
                                      : " (regexp or division unknown)";
  }
  if (c.js_url) out += " in a javascript: URL";
  if (c.delim != Delim::None) {
    out += c.delim == Delim::DoubleQuote   ? " in a double-quoted attribute"
           : c.delim == Delim::SingleQuote ? " in a single-quoted attribute"
                                           : " in an unquoted attribute";
  }
  if (c.element != Element::None) {
    out += " in <";
    out += element_name(c.element);
    out += '>';
  }
  return out;
}

std::string context_key(const EscapeContext& c) {
  std::string key;
  for (unsigned v : {unsigned(c.state), unsigned(c.delim), unsigned(c.url_part),
                     unsigned(c.js_ctx), unsigned(c.element), unsigned(c.attr),
                     unsigned(c.tmpl_braces), unsigned(c.script_not_js), unsigned(c.js_url),
                     unsigned(c.js_scheme)}) {
    key += std::to_string(v);
    key += '.';
  }
  key.pop_back();
  return key;
}

bool join_contexts(const EscapeContext& a, const EscapeContext& b, EscapeContext& joined) {
  if (a == b) {
    joined = a;
    return true;
  }
  if (tag_like(a.state) && tag_like(b.state) && a.element == b.element &&
      a.script_not_js == b.script_not_js) {
    if (a.attr != AttrKind::None && b.attr != AttrKind::None && a.attr != b.attr) return false;
    joined = a;
    joined.state = tag_rank(a.state) >= tag_rank(b.state) ? a.state : b.state;
    joined.attr = a.attr != AttrKind::None ? a.attr : b.attr;
    return true;
  }
  auto tag_name_or_tag = [](const EscapeContext& x, const EscapeContext& y) {
    return x.state == State::TagName && y.state == State::Tag && x.element == y.element &&
           x.script_not_js == y.script_not_js;
  };
  if (tag_name_or_tag(a, b) || tag_name_or_tag(b, a)) {
    joined = a.state == State::TagName ? a : b;
    return true;
  }
  EscapeContext x = a;
  if (x.url_part != b.url_part) x.url_part = UrlPart::Unknown;
  if (x.js_ctx != b.js_ctx) x.js_ctx = JsCtx::Unknown;
  if (x.js_scheme != b.js_scheme) x.js_scheme = EscapeContext::js_scheme_unknown;
  EscapeContext y = b;
  y.url_part = x.url_part;
  y.js_ctx = x.js_ctx;
  y.js_scheme = x.js_scheme;
  if (x != y) return false;
  joined = x;
  return true;
}

}  // namespace larch::templates
