#include "framework/templates/escaping/escape_plan.h"

#include "framework/core/text_form.h"
#include "framework/templates/escaping/escape_functions.h"
#include "framework/templates/escaping/transition.h"

namespace larch::templates {
namespace {

using core::Kind;

bool is_url_escaper(Escaper e) {
  return e >= Escaper::UrlFilter && e <= Escaper::UrlQuery;
}

void add_url_steps(EscapePlan& plan, UrlPart part, bool css) {
  switch (part) {
    case UrlPart::Start:
      plan.add(Escaper::UrlFilter);
      plan.add(css ? Escaper::UrlNormalizeCss : Escaper::UrlNormalize);
      return;
    case UrlPart::Scheme:
    case UrlPart::ValueScheme:
      plan.add(css ? Escaper::UrlNormalizeCssScheme : Escaper::UrlNormalizeScheme);
      return;
    case UrlPart::PreQuery:
      plan.add(css ? Escaper::UrlNormalizeCss : Escaper::UrlNormalize);
      return;
    case UrlPart::QueryOrFrag: plan.add(Escaper::UrlQuery); return;
    case UrlPart::Unknown: return;
  }
}

// The steps inside the value, before any attribute escaping.
std::string add_inner_steps(EscapePlan& plan, const EscapeContext& c) {
  switch (c.state) {
    case State::Text: plan.add(Escaper::Html); return {};
    case State::RCDATA: plan.add(Escaper::Rcdata); return {};
    case State::Tag:
    case State::AfterName: plan.add(Escaper::AttrName); return {};
    case State::TagName: return "an action inside a tag name";
    case State::AttrName: return "an action inside an attribute name";
    case State::BeforeValue: return {};
    case State::Attr: return {};
    case State::URL:
    case State::CSSURL:
    case State::CSSDqURL:
    case State::CSSSqURL:
      if (c.url_part == UrlPart::Unknown)
        return "an action in a URL where branches disagree about the part of the URL";
      add_url_steps(plan, c.url_part, c.state != State::URL);
      return {};
    case State::Srcset: plan.add(Escaper::Srcset); return {};
    case State::JS:
      if (c.js_ctx == JsCtx::Unknown)
        return "an action in JS where it cannot be told whether a regexp or a division follows";
      plan.add(Escaper::JsValue);
      return {};
    case State::JSDqStr:
    case State::JSSqStr: plan.add(Escaper::JsString); return {};
    case State::JSTmplLit: plan.add(Escaper::JsTemplate); return {};
    case State::JSRegexp:
    case State::JSRegexpClass: plan.add(Escaper::JsRegexp); return {};
    case State::CSS: plan.add(Escaper::CssValue); return {};
    case State::CSSDqStr:
    case State::CSSSqStr: plan.add(Escaper::CssString); return {};
    case State::HTMLCmt:
    case State::JSBlockCmt:
    case State::JSLineCmt:
    case State::CSSBlockCmt: plan.add(Escaper::Nothing); return {};
  }
  return {};
}

// Drops the steps that the language's own escaper at the end of the
// pipeline already did.
EscapePlan without_own(const EscapePlan& plan, const EscapeContext& c, OwnEscaper last) {
  EscapePlan kept;
  for (Escaper e : plan.steps()) {
    bool done = false;
    switch (last) {
      case OwnEscaper::Html:
        done = e == Escaper::Html || e == Escaper::Rcdata ||
               (e == Escaper::Attr && c.state == State::Attr);
        if (e == Escaper::AttrUnquoted && c.state == State::Attr) {
          kept.add(Escaper::AttrUnquotedEscaped);
          done = true;
        }
        break;
      case OwnEscaper::Js: done = e == Escaper::JsString; break;
      // In a javascript: URL a query-escaped value is still JS once the
      // browser has decoded it, so it keeps both steps.
      case OwnEscaper::UrlQuery: done = is_url_escaper(e) && !c.js_url; break;
      case OwnEscaper::None: break;
    }
    if (!done) kept.add(e);
  }
  return kept;
}

void run_step(std::string& out, Escaper e, std::string_view text, Kind kind) {
  switch (e) {
    case Escaper::Html:
      if (kind == Kind::Html) out.append(text);
      else escape_html(out, text);
      return;
    case Escaper::Rcdata: return escape_html(out, text);
    case Escaper::AttrName:
      if (kind == Kind::HtmlAttr) out.append(text);
      else filter_attr_name(out, text);
      return;
    case Escaper::Attr:
      if (kind == Kind::Html) escape_markup_for_attr(out, text, false);
      else escape_html(out, text);
      return;
    case Escaper::AttrUnquoted:
      if (kind == Kind::Html) escape_markup_for_attr(out, text, true);
      else escape_html_unquoted(out, text);
      return;
    case Escaper::AttrUnquotedEscaped: return escape_html_unquoted_escaped(out, text);
    case Escaper::UrlFilter:
      if (kind == Kind::URL) out.append(text);
      else filter_url(out, text);
      return;
    case Escaper::UrlNormalize: return normalize_url(out, text);
    case Escaper::UrlNormalizeScheme: return normalize_url(out, text, ":");
    case Escaper::UrlNormalizeCss: return normalize_url(out, text, css_url_specials);
    case Escaper::UrlNormalizeCssScheme: return normalize_url(out, text, "()':");
    case Escaper::UrlQuery: return escape_url_query(out, text);
    case Escaper::Srcset:
      if (kind == Kind::Srcset) out.append(text);
      else filter_srcset(out, text);
      return;
    case Escaper::JsValue: return;  // applied to the value itself, see apply()
    case Escaper::JsString:
      if (kind == Kind::JSStr) out.append(text);
      else escape_js_text(out, text, JsQuote::String);
      return;
    case Escaper::JsTemplate: return escape_js_text(out, text, JsQuote::Template);
    case Escaper::JsRegexp: return escape_js_text(out, text, JsQuote::Regexp);
    case Escaper::CssValue:
      if (kind == Kind::CSS) out.append(text);
      else filter_css_value(out, text);
      return;
    case Escaper::CssString: return escape_css_string(out, text);
    case Escaper::Nothing: return;
  }
}

// Working space for the value's text form and the steps before the last,
// kept per thread so that long values allocate nothing; escaping functions
// never apply a plan themselves.
struct PlanSpace {
  std::string first;
  std::string steps[2];

  // Space that a very long value made is given back.
  void trim() {
    constexpr std::size_t kept_capacity = 64 * 1024;
    for (std::string* buffer : {&first, &steps[0], &steps[1]}) {
      if (buffer->capacity() > kept_capacity) *buffer = std::string();
    }
  }
};

PlanSpace& plan_space() {
  thread_local PlanSpace space;
  return space;
}

}  // namespace

PlanResult plan_for(const EscapeContext& context, OwnEscaper last) {
  EscapeContext c = action_context(context);
  PlanResult result;
  result.error = add_inner_steps(result.plan, c);
  if (!result.error.empty()) return result;
  bool silent = !result.plan.steps().empty() && result.plan.steps()[0] == Escaper::Nothing;
  // The browser percent-decodes a javascript: URL before it runs the JS.
  if (c.js_url && !silent) result.plan.add(Escaper::UrlQuery);
  if (c.delim != Delim::None && !silent)
    result.plan.add(c.delim == Delim::Space ? Escaper::AttrUnquoted : Escaper::Attr);
  if (last != OwnEscaper::None) result.plan = without_own(result.plan, c, last);
  return result;
}

void EscapePlan::apply(std::string& out, const core::Value& value) const {
  std::span<const Escaper> steps = this->steps();
  if (steps.empty()) {
    if (!value.is_nil()) core::append_text(out, value);
    return;
  }
  PlanSpace& space = plan_space();
  std::string& first = space.first;
  first.clear();
  std::string_view text;
  Kind kind = value.kind();
  if (steps[0] == Escaper::JsValue) {
    if (steps.size() == 1) return write_js_value(out, value);
    write_js_value(first, value);
    text = first;
    kind = Kind::Text;
    steps = steps.subspan(1);
  } else if (value.is_nil() || steps[0] == Escaper::Nothing) {
    return;
  } else if (value.is_text_kind()) {
    text = value.as_text();
  } else {
    core::append_text(first, value);
    text = first;
  }
  // The URL filter only chooses between the text and a placeholder.
  if (steps[0] == Escaper::UrlFilter && steps.size() > 1) {
    if (kind != Kind::URL && !url_scheme_allowed(text)) text = refused_url;
    kind = Kind::Text;
    steps = steps.subspan(1);
  }
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    std::string& target = space.steps[i % 2];
    target.clear();
    run_step(target, steps[i], text, kind);
    text = target;
    kind = Kind::Text;
  }
  run_step(out, steps.back(), text, kind);
  space.trim();
}

std::string_view escaper_name(Escaper e) {
  static constexpr std::string_view names[] = {
      "_html",         "_rcdata",         "_attr_name",       "_attr",
      "_attr_unquoted", "_attr_unquoted_escaped", "_url_filter", "_url_normalize",
      "_url_normalize_scheme", "_url_normalize_css", "_url_normalize_css_scheme",
      "_url_query",    "_srcset",         "_js_value",        "_js_string",
      "_js_template",  "_js_regexp",      "_css_value",       "_css_string",
      "_nothing"};
  return names[static_cast<std::size_t>(e)];
}

}  // namespace larch::templates
