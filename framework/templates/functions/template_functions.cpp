#include "framework/templates/functions/template_functions.h"

#include <utility>

#include "framework/templates/functions/compare.h"
#include "framework/templates/functions/config.h"
#include "framework/templates/functions/form.h"
#include "framework/templates/functions/html.h"
#include "framework/templates/functions/text.h"
#include "framework/templates/functions/time.h"

namespace larch::templates {

std::shared_ptr<const FunctionTable> make_template_functions(
    const settings::Settings& settings, RouteWalk routes,
    const settings::Configuration& configuration) {
  auto table = std::make_shared<FunctionTable>();
  add_time_functions(*table);
  add_text_functions(*table);
  add_html_functions(*table);
  add_form_functions(*table);
  add_config_function(*table, configuration, settings.RunMode);
  add_compare_functions(*table);
  add_url_function(*table, std::move(routes));
  return table;
}

}  // namespace larch::templates
