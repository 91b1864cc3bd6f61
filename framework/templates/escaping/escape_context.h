#pragma once
// Where in an HTML document a point of a template's output stands, as far as
// escaping is concerned. The escaper computes one for every printing action
// from the template text alone, never from the data.

#include <cstdint>
#include <string>
#include <string_view>

namespace larch::templates {

enum class State : std::uint8_t {
  Text,          // element content between tags
  RCDATA,        // <title>, <textarea>, or a script of a non-JS type
  TagName,       // right after a tag name that the text may still be spelling
  Tag,           // inside a start tag, where an attribute name goes
  AttrName,      // an attribute name that the text may still be spelling
  AfterName,     // after a complete attribute name, before "=" or the next name
  BeforeValue,   // after "=", before the value
  Attr,          // inside an ordinary attribute value
  URL,           // inside a URL attribute value or a CSS url(...)
  Srcset,        // inside a srcset attribute value
  JS,            // JS expression: <script> body or on* attribute
  JSDqStr,       // "..." in JS
  JSSqStr,       // '...' in JS
  JSTmplLit,     // `...` in JS
  JSRegexp,      // /.../ in JS
  JSRegexpClass, // [...] inside a JS regexp
  JSBlockCmt,    // /* ... */ in JS
  JSLineCmt,     // // ... in JS
  CSS,           // <style> body or style attribute
  CSSDqStr,      // "..." in CSS
  CSSSqStr,      // '...' in CSS
  CSSDqURL,      // url("...") in CSS
  CSSSqURL,      // url('...') in CSS
  CSSURL,        // url(...) unquoted in CSS
  CSSBlockCmt,   // /* ... */ in CSS
  HTMLCmt,       // <!-- ... --> in element text
};

// How the attribute value around the point ends.
enum class Delim : std::uint8_t { None, DoubleQuote, SingleQuote, Space };

// Which part of a URL the point is in.
enum class UrlPart : std::uint8_t {
  Start,        // nothing of the URL written yet (blanks aside)
  Scheme,       // text written, but no ':', '/', '?' or '#' yet: a scheme may be spelled
  ValueScheme,  // as Scheme, but a printed value is part of it: text may not end it with ':'
  PreQuery,     // past the scheme, before '?' or '#'
  QueryOrFrag,  // after '?' or '#'
  Unknown,      // branches disagree
};

// What a '/' in JS would start.
enum class JsCtx : std::uint8_t { Regexp, DivOp, Unknown };

// The element whose start tag or body the point is in.
enum class Element : std::uint8_t { None, Script, Style, Textarea, Title };

// What kind of attribute the point is in (or about to get a value for).
enum class AttrKind : std::uint8_t { None, Plain, URL, Srcset, Script, Style, ScriptType };

struct EscapeContext {
  State state = State::Text;
  Delim delim = Delim::None;
  UrlPart url_part = UrlPart::Start;
  JsCtx js_ctx = JsCtx::Regexp;
  Element element = Element::None;
  AttrKind attr = AttrKind::None;
  // Inside a JS template literal substitution "${ ... }": 1 + the number of
  // open braces; 0 outside one.
  std::uint8_t tmpl_braces = 0;
  // A <script> whose type attribute names something other than JS.
  bool script_not_js = false;
  // JS that a "javascript:" URL written by the template runs: the browser
  // percent-decodes it first, so printed values are percent-encoded after
  // their JS escaping.
  bool js_url = false;
  // While a URL attribute's scheme may still be written: how many letters of
  // "javascript" the template text has spelled, or one of the marks below.
  std::uint8_t js_scheme = 0;
  static constexpr std::uint8_t js_scheme_unknown = 0xFE;  // branches disagree
  static constexpr std::uint8_t js_scheme_other = 0xFF;    // some other scheme

  bool operator==(const EscapeContext&) const = default;
};

// A short human text such as "JS string (double quoted) in attribute onclick",
// used in rejection messages.
std::string describe(const EscapeContext& context);

// A compact, unique key for a context, used to name analysed copies of
// templates called in different contexts.
std::string context_key(const EscapeContext& context);

// The context after two branches that began at the same point. Differences
// that only matter to a later action, '/' or ':' (URL part, regexp-or-division,
// a scheme being spelled) become unknown; an attribute name that one branch spelled is treated as
// possibly still open. Returns false when the branches cannot be reconciled.
bool join_contexts(const EscapeContext& a, const EscapeContext& b, EscapeContext& joined);

// The kind of an attribute by its name (case-insensitive, namespace prefix
// ignored); `type` counts only on <script>.
AttrKind attr_kind_of(std::string_view name, Element element);

// True when the context is inside JS (expression, string, regexp, comment).
bool in_js(State state);
// True when the context is inside CSS (value, string, url, comment).
bool in_css(State state);

}  // namespace larch::templates
