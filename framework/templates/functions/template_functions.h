#pragma once
// The framework's table of 23 template functions, made once at start-up and
// shared by every template entry: dateformat date compare compare_not not_nil
// not_null substr html2str str2html htmlquote htmlunquote renderform
// assets_js assets_css config map_get eq ne lt le gt ge urlfor. Its
// comparisons take the place of the language's own. The functions keep no
// state: any number of executions may call them at once.
//
// "config" reads `configuration` in the settings' run mode; "urlfor" walks
// the route table through `routes`, which the router hands in (see url.h).

#include <memory>

#include "framework/settings/configuration.h"
#include "framework/settings/settings.h"
#include "framework/templates/functions/url.h"
#include "framework/templates/language/function_table.h"

namespace larch::templates {

// `configuration` must outlive the table.
std::shared_ptr<const FunctionTable> make_template_functions(
    const settings::Settings& settings, RouteWalk routes,
    const settings::Configuration& configuration);

}  // namespace larch::templates
