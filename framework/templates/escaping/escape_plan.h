#pragma once
// The escaping a printed value gets in one context: a short, fixed chain of
// escaping functions decided once, at analysis, and applied at every
// execution without further decisions.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/core/value.h"
#include "framework/templates/escaping/escape_context.h"
#include "framework/templates/language/output_filter.h"

namespace larch::templates {

enum class Escaper : std::uint8_t {
  Html,                 // element text; trusted markup passes
  Rcdata,               // element text with no exemption
  AttrName,             // a printed attribute name; trusted attributes pass
  Attr,                 // quoted attribute value; trusted markup loses its tags
  AttrUnquoted,         // unquoted attribute value
  AttrUnquotedEscaped,  // unquoted attribute value of text already HTML-escaped
  UrlFilter,            // scheme check at the start of a URL; trusted URLs pass
  UrlNormalize,
  UrlNormalizeScheme,   // where the text may still be spelling the scheme
  UrlNormalizeCss,      // inside CSS url(...)
  UrlNormalizeCssScheme,
  UrlQuery,
  Srcset,               // trusted srcset passes
  JsValue,              // trusted JS passes
  JsString,             // trusted JS string text passes
  JsTemplate,
  JsRegexp,
  CssValue,             // trusted CSS passes
  CssString,
  Nothing,              // inside comments: prints nothing
};

// The language's own escaper that a pipeline ends in, if any.
enum class OwnEscaper : std::uint8_t { None, Html, Js, UrlQuery };

class EscapePlan final : public OutputFilter {
 public:
  // Appends the escaped form of the value: the absent value prints nothing,
  // except as a JS value (null).
  void apply(std::string& out, const core::Value& value) const override;
  std::span<const Escaper> steps() const { return {steps_.data(), count_}; }
  void add(Escaper e) { steps_[count_++] = e; }
  bool operator==(const EscapePlan& other) const {
    return std::ranges::equal(steps(), other.steps());
  }

 private:
  std::array<Escaper, 4> steps_{};
  std::uint8_t count_ = 0;
};

struct PlanResult {
  EscapePlan plan;
  std::string error;  // not empty when no action may stand in this context
};

// The escaping for an action in `context` whose pipeline ends in `last`.
PlanResult plan_for(const EscapeContext& context, OwnEscaper last = OwnEscaper::None);

// The name of an escaper, as shown in the pipelines it is added to.
std::string_view escaper_name(Escaper e);

}  // namespace larch::templates
