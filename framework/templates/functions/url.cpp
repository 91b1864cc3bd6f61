#include "framework/templates/functions/url.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "framework/core/ascii_case.h"
#include "framework/core/text_form.h"
#include "framework/logs/logger.h"

namespace larch::templates {
namespace {

using core::Value;

std::optional<std::string> route_path(const RouteWalk& routes, std::string_view controller_part,
                                      std::string_view method) {
  if (!routes) return std::nullopt;
  const std::string suffix = "/" + std::string(controller_part);
  std::optional<std::string> found;
  routes([&](const RouteView& route) {
    if (route.controller.ends_with(suffix) && route.dispatches && route.dispatches(method)) {
      found = std::string(route.path);
      return true;
    }
    return false;
  });
  return found;
}

}  // namespace

std::string url_for(const RouteWalk& routes, std::span<const Value> args) {
  const std::string_view endpoint = args[0].as_text();
  std::vector<std::string_view> parts;
  for (std::size_t begin = 0;;) {
    const std::size_t dot = endpoint.find('.', begin);
    parts.push_back(endpoint.substr(begin, dot - begin));
    if (dot == std::string_view::npos) break;
    begin = dot + 1;
  }
  if (parts.size() < 2) {
    logs::warning("urlfor endpoint must like path.controller.method");
    return {};
  }
  const auto pairs = args.subspan(1);
  if (pairs.size() % 2 != 0) {
    logs::warning("urlfor params must key-value pair");
    return {};
  }
  std::vector<std::pair<std::string, std::string>> params;
  for (std::size_t k = 0; k < pairs.size(); k += 2) {
    std::string key = core::to_text(pairs[k]);
    std::string value = core::to_text(pairs[k + 1]);
    auto same = std::find_if(params.begin(), params.end(),
                             [&](const auto& param) { return param.first == key; });
    if (same != params.end()) {
      same->second = std::move(value);
    } else {
      params.emplace_back(std::move(key), std::move(value));
    }
  }
  std::string controller_part;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    if (k > 0) controller_part += '/';
    controller_part += parts[k];
  }
  auto path = route_path(routes, controller_part, core::ascii::to_upper(parts.back()));
  if (!path) return {};
  std::string url = std::move(*path);
  for (std::size_t k = 0; k < params.size(); ++k) {
    url += k == 0 ? '?' : '&';
    url += params[k].first;
    url += '=';
    url += params[k].second;
  }
  return url;
}

void add_url_function(FunctionTable& table, RouteWalk routes) {
  table.add("urlfor", {[routes = std::move(routes)](std::span<const Value> args) {
                         return Value(url_for(routes, args));
                       },
                       {ParamKind::Text, ParamKind::Any},
                       true});
}

}  // namespace larch::templates
