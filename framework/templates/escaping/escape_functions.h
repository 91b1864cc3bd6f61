#pragma once
// The escaping functions behind contextual escaping. Each appends the escaped
// (or filtered) form of its input to `out`. Filters that refuse a value write
// a harmless placeholder ("ZlarchZ", "#ZlarchZ") instead.

#include <string>
#include <string_view>

#include "framework/core/value.h"

namespace larch::templates {

inline constexpr std::string_view refused_value = "ZlarchZ";
inline constexpr std::string_view refused_url = "#ZlarchZ";

// HTML: & < > " ' as character references, NUL as U+FFFD.
void escape_html(std::string& out, std::string_view text);
// For an unquoted attribute value: also blanks, '=' and '`'.
void escape_html_unquoted(std::string& out, std::string_view text);
// As escape_html_unquoted, for text that is already HTML-escaped: '&' kept.
void escape_html_unquoted_escaped(std::string& out, std::string_view html);
// Trusted markup inside an attribute value: its tags and comments removed, the
// rest escaped with its character references kept.
void escape_markup_for_attr(std::string& out, std::string_view markup, bool unquoted);

// An attribute name: passed when it is [A-Za-z][A-Za-z0-9_:.-]* and not an
// event handler, style, srcset or URL attribute; refused_value otherwise.
void filter_attr_name(std::string& out, std::string_view name);

// True when the URL has no scheme, or http, https or mailto (after leading
// blanks, case-insensitive, ignoring tabs and line breaks inside the scheme).
bool url_scheme_allowed(std::string_view url);
// The URL, or refused_url when its scheme is not allowed.
void filter_url(std::string& out, std::string_view url);
// Percent-encodes every byte that is not valid URL text; existing %xx kept.
// `also` names further characters to encode (for CSS url(), for a possible
// scheme).
void normalize_url(std::string& out, std::string_view url, std::string_view also = {});
inline constexpr std::string_view css_url_specials = "()'";
// Percent-encodes all but unreserved characters (for a query or fragment).
void escape_url_query(std::string& out, std::string_view text);
// Each candidate URL filtered and normalised, its descriptor kept when it is a
// width or density.
void filter_srcset(std::string& out, std::string_view srcset);

enum class JsQuote { Json, String, Template, Regexp };
// The text escaped for the inside of a JS literal of the given kind.
void escape_js_text(std::string& out, std::string_view text, JsQuote quote);
// The value as a JS literal: text as a double-quoted string, numbers and
// truth values as themselves, nil as null, lists and maps as JSON, trusted JS
// unchanged. Blanks around it (not around trusted JS).
void write_js_value(std::string& out, const core::Value& value);

// Numbers with units, identifiers, # colours and lists of these separated by
// blanks or commas pass; anything else is refused_value.
void filter_css_value(std::string& out, std::string_view text);
// The text escaped for the inside of a CSS string.
void escape_css_string(std::string& out, std::string_view text);

}  // namespace larch::templates
