#include "framework/templates/escaping/transition.h"

#include <array>

#include "framework/core/ascii_case.h"
#include "framework/core/ascii_class.h"
#include "framework/core/hex_digit.h"
#include "framework/templates/escaping/html_references.h"

namespace larch::templates {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
using core::ascii::iequals;
using core::ascii::is_alpha;
using core::ascii::is_digit;
using core::ascii::lower;

// Position of `needle` (lower case) in `hay`, compared without case; npos if none.
std::size_t ifind(std::string_view hay, std::string_view needle, std::size_t from = 0) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (iequals(hay.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// A name char of a tag or attribute name as the HTML tokenizer reads it.
bool is_name_char(char c) { return !is_blank(c) && c != '/' && c != '>' && c != '='; }

Element element_of(std::string_view name) {
  if (iequals(name, "script")) return Element::Script;
  if (iequals(name, "style")) return Element::Style;
  if (iequals(name, "textarea")) return Element::Textarea;
  if (iequals(name, "title")) return Element::Title;
  return Element::None;
}

std::string_view end_tag_of(Element e) {
  switch (e) {
    case Element::Script: return "</script";
    case Element::Style: return "</style";
    case Element::Textarea: return "</textarea";
    case Element::Title: return "</title";
    case Element::None: break;
  }
  return "";
}

bool is_js_type(std::string_view type) {
  std::string t;
  for (char c : type) {
    if (c == ';') break;
    if (!is_blank(c)) t += lower(c);
  }
  static constexpr std::array<std::string_view, 14> js_types = {
      "",
      "text/javascript",
      "application/javascript",
      "application/x-javascript",
      "text/x-javascript",
      "text/ecmascript",
      "application/ecmascript",
      "text/jscript",
      "text/livescript",
      "module",
      "application/json",
      "application/ld+json",
      "text/json",
      "importmap"};
  for (auto js : js_types)
    if (t == js) return true;
  return false;
}

// The state for an attribute value of the given kind, at its start.
EscapeContext value_context(EscapeContext c, Delim delim) {
  c.delim = delim;
  switch (c.attr) {
    case AttrKind::URL: c.state = State::URL; c.url_part = UrlPart::Start; break;
    case AttrKind::Srcset: c.state = State::Srcset; break;
    case AttrKind::Script: c.state = State::JS; c.js_ctx = JsCtx::Regexp; break;
    case AttrKind::Style: c.state = State::CSS; break;
    default: c.state = State::Attr; break;
  }
  return c;
}

EscapeContext in_tag(Element element, bool script_not_js) {
  EscapeContext c;
  c.state = State::Tag;
  c.element = element;
  c.script_not_js = script_not_js;
  return c;
}

EscapeContext body_of(const EscapeContext& tag) {
  EscapeContext c;
  c.element = tag.element;
  switch (tag.element) {
    case Element::Script:
      c.state = tag.script_not_js ? State::RCDATA : State::JS;
      c.script_not_js = tag.script_not_js;
      break;
    case Element::Style: c.state = State::CSS; break;
    case Element::Textarea:
    case Element::Title: c.state = State::RCDATA; break;
    case Element::None: c.element = Element::None; break;
  }
  return c;
}

UrlPart next_url_part(UrlPart part, char c) {
  if (c == '?' || c == '#') return UrlPart::QueryOrFrag;
  switch (part) {
    case UrlPart::Start:
      if (is_blank(c)) return UrlPart::Start;
      return (c == ':' || c == '/') ? UrlPart::PreQuery : UrlPart::Scheme;
    case UrlPart::Scheme:
    case UrlPart::ValueScheme: return (c == ':' || c == '/') ? UrlPart::PreQuery : part;
    default: return part;
  }
}

// What a browser runs of a "javascript:" URL's text: its tabs and line
// breaks dropped, as the URL parser drops them, then percent-decoded.
std::string javascript_url_text(std::string_view url) {
  std::string js;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '%' && i + 2 < url.size()) {
      const int high = core::hex_value(url[i + 1]);
      const int low = core::hex_value(url[i + 2]);
      if (high >= 0 && low >= 0) {
        js += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    js += c;
  }
  return js;
}

bool is_js_ident_char(char c) {
  return is_alpha(c) || is_digit(c) || c == '_' || c == '$' || c == '\\' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Keywords after which an expression (so a regexp) comes.
bool is_regexp_keyword(std::string_view w) {
  static constexpr std::array<std::string_view, 14> words = {
      "return", "typeof", "case",  "delete", "do",    "else",  "in",
      "instanceof", "new", "throw", "void", "yield", "await", "of"};
  for (auto word : words)
    if (w == word) return true;
  return false;
}

bool is_js_line_end(std::string_view s, std::size_t i) {
  if (s[i] == '\n' || s[i] == '\r') return true;
  return s.substr(i, 3) == "\xE2\x80\xA8" || s.substr(i, 3) == "\xE2\x80\xA9";
}

class Walker {
 public:
  Walker(EscapeContext c, std::string_view text, bool in_attr)
      : c_(c), text_(text), in_attr_(in_attr) {}

  TextTransition run() {
    if (!check_start()) return finish();
    while (pos_ < text_.size() && error_.empty()) step();
    if (error_.empty()) check_end();
    return finish();
  }

 private:
  TextTransition finish() {
    TextTransition t;
    t.after = c_;
    t.error = error_;
    t.error_offset = pos_;
    t.changed = changed_;
    if (changed_) t.emitted = std::move(out_);
    return t;
  }

  void fail(std::string message) { error_ = std::move(message); }

  // Copies text_[pos_, pos_+n) to the output and advances.
  void keep(std::size_t n) {
    out_.append(text_.substr(pos_, n));
    pos_ += n;
  }
  // Drops text_[pos_, pos_+n) from the output and advances.
  void drop(std::size_t n) {
    if (n > 0) changed_ = true;
    pos_ += n;
  }

  bool check_start() {
    if (text_.empty()) return true;
    if ((c_.state == State::TagName || c_.state == State::AttrName) &&
        is_name_char(text_[0])) {
      fail(c_.state == State::TagName ? "a tag name is spelled across an action"
                                      : "an attribute name is spelled across an action");
      return false;
    }
    return true;
  }

  // A text that ends with part of an element's end tag leaves the browser and
  // the escaper disagreeing about where the element ends once an action
  // follows.
  void check_end() {
    if (in_attr_) return;
    std::string_view end;
    if (c_.state == State::Text) {
      end = "<";
    } else if (c_.delim == Delim::None && c_.element != Element::None &&
               (c_.state == State::RCDATA || in_js(c_.state) || in_css(c_.state))) {
      end = end_tag_of(c_.element);
      // A JS value is printed with a blank before it.
      if (c_.state == State::JS) end = "";
    }
    for (std::size_t n = end.size(); n > 0; --n) {
      if (text_.size() >= n && iequals(text_.substr(text_.size() - n), end.substr(0, n))) {
        if (c_.state == State::Text && n == 1) {
          fail("'<' at the end of text, before an action, could start a tag");
        } else {
          fail("text ends inside what may be an end tag");
        }
        return;
      }
    }
  }

  void step() {
    if (c_.delim != Delim::None) return attr_value();
    switch (c_.state) {
      case State::Text: return text();
      case State::HTMLCmt: return html_comment();
      case State::RCDATA: return rcdata();
      case State::TagName: c_.state = State::Tag; return;
      case State::Tag: return tag();
      case State::AttrName: c_.state = State::AfterName; return;
      case State::AfterName: return after_name();
      case State::BeforeValue: return before_value();
      default: return body();
    }
  }

  void text() {
    auto lt = text_.find('<', pos_);
    if (lt == std::string_view::npos) return keep(text_.size() - pos_);
    keep(lt - pos_);
    if (text_.substr(pos_, 4) == "<!--") {
      drop(4);
      c_.state = State::HTMLCmt;
      return;
    }
    std::size_t name_at = pos_ + 1;
    bool end_tag = false;
    if (name_at < text_.size() && text_[name_at] == '/') {
      end_tag = true;
      ++name_at;
    }
    if (name_at >= text_.size() || !is_alpha(text_[name_at])) return keep(1);
    std::size_t name_end = name_at;
    while (name_end < text_.size() && is_name_char(text_[name_end])) ++name_end;
    Element element = end_tag ? Element::None : element_of(text_.substr(name_at, name_end - name_at));
    c_ = in_tag(element, false);
    if (name_end == text_.size()) c_.state = State::TagName;
    keep(name_end - pos_);
  }

  void html_comment() {
    auto end = text_.find("-->", pos_);
    if (end == std::string_view::npos) return drop(text_.size() - pos_);
    drop(end + 3 - pos_);
    c_ = EscapeContext{};
  }

  void rcdata() {
    auto end = ifind(text_, end_tag_of(c_.element), pos_);
    if (end == std::string_view::npos) return keep(text_.size() - pos_);
    keep(end - pos_);
    c_ = EscapeContext{};
  }

  void tag() {
    char ch = text_[pos_];
    if (is_blank(ch) || ch == '/') return keep(1);
    if (ch == '>') {
      keep(1);
      c_ = body_of(c_);
      return;
    }
    std::size_t end = pos_;
    while (end < text_.size() && is_name_char(text_[end])) ++end;
    if (end == pos_) ++end;  // a stray '=' starts a name in HTML
    c_.attr = attr_kind_of(text_.substr(pos_, end - pos_), c_.element);
    c_.state = end == text_.size() ? State::AttrName : State::AfterName;
    keep(end - pos_);
  }

  void after_name() {
    char ch = text_[pos_];
    if (is_blank(ch)) return keep(1);
    if (ch == '=') {
      keep(1);
      c_.state = State::BeforeValue;
      return;
    }
    c_.state = State::Tag;
    c_.attr = AttrKind::None;
  }

  void before_value() {
    char ch = text_[pos_];
    if (is_blank(ch)) return keep(1);
    if (ch == '>') {
      c_.state = State::Tag;
      c_.attr = AttrKind::None;
      return;
    }
    if (ch == '"' || ch == '\'') {
      keep(1);
      value_start_ = pos_;
      c_ = value_context(c_, ch == '"' ? Delim::DoubleQuote : Delim::SingleQuote);
      return;
    }
    value_start_ = pos_;
    c_ = value_context(c_, Delim::Space);
  }

  void attr_value() {
    std::size_t end = pos_;
    if (c_.delim == Delim::Space) {
      while (end < text_.size() && !is_blank(text_[end]) && text_[end] != '>') ++end;
    } else {
      end = text_.find(c_.delim == Delim::DoubleQuote ? '"' : '\'', pos_);
      if (end == std::string_view::npos) end = text_.size();
    }
    std::string_view raw = text_.substr(pos_, end - pos_);
    std::string decoded = decode_references(raw, ReferencePlace::attribute);
    if (c_.js_url) decoded = javascript_url_text(decoded);
    bool whole_value = value_start_ == pos_ && end < text_.size();
    EscapeContext inner = c_;
    inner.delim = Delim::None;
    TextTransition t = Walker(inner, decoded, true).run();
    if (!t.error.empty()) {
      fail(t.error);
      return;
    }
    keep(raw.size());
    if (end == text_.size()) {
      t.after.delim = c_.delim;
      c_ = t.after;
      return;
    }
    bool script_not_js = c_.script_not_js;
    if (c_.attr == AttrKind::ScriptType && whole_value) script_not_js = !is_js_type(decoded);
    if (c_.delim != Delim::Space) keep(1);
    c_ = in_tag(c_.element, script_not_js);
  }

  // Script and style bodies, and the JS/CSS/URL/srcset/plain parts of
  // attribute values (in_attr_).
  void body() {
    std::size_t limit = text_.size();
    if (!in_attr_ && c_.element != Element::None) {
      auto end = ifind(text_, end_tag_of(c_.element), pos_);
      if (end != std::string_view::npos) limit = end;
    }
    while (pos_ < limit && error_.empty()) {
      if (in_js(c_.state)) js(limit);
      else if (in_css(c_.state)) css(limit);
      else if (c_.state == State::URL) url(limit);
      else keep(limit - pos_);
    }
    if (error_.empty() && pos_ == limit && limit < text_.size()) c_ = EscapeContext{};
  }

  void url(std::size_t limit) {
    while (pos_ < limit && url_char(text_[pos_])) {
      out_ += text_[pos_++];
      if (c_.js_url) return javascript_url(limit);
    }
  }

  // The rest of a "javascript:" URL, walked as the JS that it runs.
  void javascript_url(std::size_t limit) {
    TextTransition t = Walker(c_, javascript_url_text(text_.substr(pos_, limit - pos_)), true).run();
    if (!t.error.empty()) return fail(t.error);
    keep(limit - pos_);
    c_ = t.after;
  }

  bool url_char(char ch) {
    if (c_.url_part == UrlPart::ValueScheme && ch == ':') {
      fail("a URL scheme is completed by text after an action");
      return false;
    }
    const UrlPart part = c_.url_part;
    c_.url_part = next_url_part(part, ch);
    if (c_.state == State::URL && (part == UrlPart::Start || part == UrlPart::Scheme))
      return spell_scheme(part, ch);
    return true;
  }

  // Follows the scheme that the template text writes, so that the body of a
  // "javascript:" URL is escaped as JS. Spelled as the URL parser reads it:
  // leading controls and blanks, tabs and line breaks do not count.
  bool spell_scheme(UrlPart part, char ch) {
    constexpr std::string_view javascript = "javascript";
    std::uint8_t& spelled = c_.js_scheme;
    if (ch == '\t' || ch == '\n' || ch == '\r') return true;
    if (part == UrlPart::Start && static_cast<unsigned char>(ch) <= 0x20) return true;
    if (ch == ':' || ch == '/' || ch == '?' || ch == '#') {
      const std::uint8_t scheme = spelled;
      spelled = 0;
      if (ch != ':') return true;
      if (scheme == EscapeContext::js_scheme_unknown) {
        fail("branches disagree about the scheme of a URL");
        return false;
      }
      if (scheme == javascript.size()) {
        c_.state = State::JS;
        c_.js_ctx = JsCtx::Regexp;
        c_.js_url = true;
        c_.url_part = UrlPart::Start;
      }
      return true;
    }
    if (spelled < javascript.size() && lower(ch) == javascript[spelled]) {
      ++spelled;
    } else if (spelled != EscapeContext::js_scheme_unknown) {
      spelled = EscapeContext::js_scheme_other;
    }
    return true;
  }

  // Skips a backslash escape; an escape that runs past the text would apply
  // to whatever an action prints next.
  bool escape(std::size_t limit) {
    if (pos_ + 1 >= limit) {
      if (limit < text_.size()) {
        keep(1);
        return true;
      }
      fail("a backslash at the end of text would escape the next action's output");
      return false;
    }
    keep(2);
    return true;
  }

  void js(std::size_t limit) {
    char ch = text_[pos_];
    switch (c_.state) {
      case State::JS: return js_expression(limit);
      case State::JSDqStr:
      case State::JSSqStr: {
        char quote = c_.state == State::JSDqStr ? '"' : '\'';
        if (ch == '\\') return void(escape(limit));
        keep(1);
        if (ch == quote) to_js(JsCtx::DivOp);
        return;
      }
      case State::JSTmplLit:
        if (ch == '\\') return void(escape(limit));
        if (ch == '`') {
          keep(1);
          return to_js(JsCtx::DivOp);
        }
        if (ch == '$' && pos_ + 1 < limit && text_[pos_ + 1] == '{') {
          keep(2);
          c_.tmpl_braces = 1;
          return to_js(JsCtx::Regexp);
        }
        return keep(1);
      case State::JSRegexp:
        if (ch == '\\') return void(escape(limit));
        keep(1);
        if (ch == '[') c_.state = State::JSRegexpClass;
        else if (ch == '/') to_js(JsCtx::DivOp);
        return;
      case State::JSRegexpClass:
        if (ch == '\\') return void(escape(limit));
        keep(1);
        if (ch == ']') c_.state = State::JSRegexp;
        return;
      case State::JSBlockCmt: {
        auto end = text_.find("*/", pos_);
        if (end == std::string_view::npos || end >= limit) return comment_text(limit - pos_);
        comment_text(end + 2 - pos_);
        if (!in_attr_) out_ += ' ';
        c_.state = State::JS;
        return;
      }
      case State::JSLineCmt: {
        std::size_t end = pos_;
        while (end < limit && !is_js_line_end(text_, end)) ++end;
        comment_text(end - pos_);
        if (end < limit) c_.state = State::JS;
        return;
      }
      default: return;
    }
  }

  void comment_text(std::size_t n) {
    if (in_attr_) keep(n);
    else drop(n);
  }

  void to_js(JsCtx ctx) {
    c_.state = State::JS;
    c_.js_ctx = ctx;
  }

  void js_expression(std::size_t limit) {
    char ch = text_[pos_];
    char next = pos_ + 1 < limit ? text_[pos_ + 1] : '\0';
    if (is_blank(ch)) return keep(1);
    switch (ch) {
      case '"': keep(1); c_.state = State::JSDqStr; return;
      case '\'': keep(1); c_.state = State::JSSqStr; return;
      case '`':
        if (c_.tmpl_braces > 0) {
          return fail("a template literal nested in a template literal substitution");
        }
        keep(1);
        c_.state = State::JSTmplLit;
        return;
      case '/':
        if (next == '/' || next == '*') {
          comment_text(2);
          c_.state = next == '/' ? State::JSLineCmt : State::JSBlockCmt;
          return;
        }
        if (c_.js_ctx == JsCtx::Unknown) {
          return fail("'/' could start a division or a regexp");
        }
        keep(1);
        if (c_.js_ctx == JsCtx::Regexp) c_.state = State::JSRegexp;
        else c_.js_ctx = JsCtx::Regexp;
        return;
      case '{':
        if (c_.tmpl_braces > 0) {
          if (c_.tmpl_braces == 255) return fail("too deeply nested braces in a substitution");
          ++c_.tmpl_braces;
        }
        keep(1);
        c_.js_ctx = JsCtx::Regexp;
        return;
      case '}':
        keep(1);
        if (c_.tmpl_braces == 1) {
          c_.tmpl_braces = 0;
          c_.state = State::JSTmplLit;
          return;
        }
        if (c_.tmpl_braces > 1) --c_.tmpl_braces;
        c_.js_ctx = JsCtx::Regexp;
        return;
      case ')':
      case ']': keep(1); c_.js_ctx = JsCtx::DivOp; return;
      case '+':
      case '-':
        if (next == ch) {
          keep(2);
          c_.js_ctx = JsCtx::Unknown;
          return;
        }
        keep(1);
        c_.js_ctx = JsCtx::Regexp;
        return;
      default: break;
    }
    if (is_digit(ch) || (ch == '.' && is_digit(next))) {
      std::size_t end = pos_ + 1;
      while (end < limit && (is_js_ident_char(text_[end]) || text_[end] == '.')) ++end;
      keep(end - pos_);
      c_.js_ctx = JsCtx::DivOp;
      return;
    }
    if (is_js_ident_char(ch)) {
      std::size_t end = pos_ + 1;
      while (end < limit && is_js_ident_char(text_[end])) ++end;
      std::string_view word = text_.substr(pos_, end - pos_);
      keep(end - pos_);
      c_.js_ctx = is_regexp_keyword(word) ? JsCtx::Regexp : JsCtx::DivOp;
      return;
    }
    keep(1);
    c_.js_ctx = JsCtx::Regexp;
  }

  void css(std::size_t limit) {
    char ch = text_[pos_];
    switch (c_.state) {
      case State::CSS:
        if (ch == '\\') return void(escape(limit));
        if (ch == '"' || ch == '\'') {
          keep(1);
          c_.state = ch == '"' ? State::CSSDqStr : State::CSSSqStr;
          return;
        }
        if (ch == '/' && pos_ + 1 < limit && text_[pos_ + 1] == '*') {
          comment_text(2);
          c_.state = State::CSSBlockCmt;
          return;
        }
        if (lower(ch) == 'u' && (pos_ == 0 || !is_css_name_char(text_[pos_ - 1])) &&
            iequals(text_.substr(pos_, 4), "url(")) {
          keep(4);
          std::size_t at = pos_;
          while (at < limit && is_blank(text_[at])) ++at;
          keep(at - pos_);
          c_.url_part = UrlPart::Start;
          if (pos_ < limit && (text_[pos_] == '"' || text_[pos_] == '\'')) {
            c_.state = text_[pos_] == '"' ? State::CSSDqURL : State::CSSSqURL;
            keep(1);
          } else {
            c_.state = State::CSSURL;
          }
          return;
        }
        return keep(1);
      case State::CSSDqStr:
      case State::CSSSqStr:
        if (ch == '\\') return void(escape(limit));
        keep(1);
        if (ch == (c_.state == State::CSSDqStr ? '"' : '\'')) c_.state = State::CSS;
        return;
      case State::CSSDqURL:
      case State::CSSSqURL:
      case State::CSSURL: {
        if (ch == '\\') return void(escape(limit));
        bool ends = c_.state == State::CSSURL ? ch == ')'
                                              : ch == (c_.state == State::CSSDqURL ? '"' : '\'');
        if (ends) {
          keep(1);
          c_.state = State::CSS;
          c_.url_part = UrlPart::Start;
        } else if (url_char(ch)) {
          keep(1);
        }
        return;
      }
      case State::CSSBlockCmt: {
        auto end = text_.find("*/", pos_);
        if (end == std::string_view::npos || end >= limit) return comment_text(limit - pos_);
        comment_text(end + 2 - pos_);
        if (!in_attr_) out_ += ' ';
        c_.state = State::CSS;
        return;
      }
      default: return;
    }
  }

  static bool is_css_name_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

  EscapeContext c_;
  std::string_view text_;
  bool in_attr_;
  std::size_t pos_ = 0;
  std::size_t value_start_ = std::string_view::npos;
  std::string out_;
  bool changed_ = false;
  std::string error_;
};

}  // namespace

EscapeContext action_context(const EscapeContext& c) {
  if (c.state == State::BeforeValue) return value_context(c, Delim::Space);
  return c;
}

EscapeContext after_action(const EscapeContext& c) {
  EscapeContext after = action_context(c);
  switch (after.state) {
    case State::Tag:
    case State::AfterName:
      after.state = State::AttrName;
      after.attr = AttrKind::None;
      break;
    case State::JS: after.js_ctx = JsCtx::DivOp; break;
    case State::URL:
    case State::CSSURL:
    case State::CSSDqURL:
    case State::CSSSqURL:
      if (after.url_part == UrlPart::Start || after.url_part == UrlPart::Scheme) {
        after.url_part = UrlPart::ValueScheme;
        after.js_scheme = 0;  // text after a value cannot end a scheme
      }
      break;
    default: break;
  }
  return after;
}

TextTransition transition_text(const EscapeContext& before, std::string_view text) {
  TextTransition t = Walker(before, text, false).run();
  return t;
}

}  // namespace larch::templates
