#include "framework/server/graceful/flags.h"

#include <optional>
#include <string_view>

namespace larch::server {
namespace {

constexpr std::string_view graceful_flag = "graceful";
constexpr std::string_view socket_order_flag = "socketorder";

struct Flag {
  std::string_view name;
  std::optional<std::string_view> value;  // after "="
};

// "-name", "--name", "-name=value" or "--name=value"; nothing for an
// argument that is no flag.
std::optional<Flag> as_flag(std::string_view argument) {
  if (!argument.starts_with('-')) return std::nullopt;
  argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
  Flag flag{argument, std::nullopt};
  if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
    flag.name = argument.substr(0, equals);
    flag.value = argument.substr(equals + 1);
  }
  return flag;
}

std::vector<std::string> split_names(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (std::string_view name = list.substr(0, comma); !name.empty()) names.emplace_back(name);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return names;
}

}  // namespace

GracefulFlags read_graceful_flags(std::span<const std::string> arguments) {
  GracefulFlags flags;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::optional<Flag> flag = as_flag(arguments[i]);
    if (!flag) continue;
    if (flag->name == graceful_flag) {
      flags.graceful = flag->value.value_or("true") != "false";
    } else if (flag->name == socket_order_flag) {
      if (flag->value) {
        flags.socket_order = split_names(*flag->value);
      } else if (i + 1 < arguments.size()) {
        flags.socket_order = split_names(arguments[++i]);
      }
    }
  }
  return flags;
}

std::vector<std::string> restart_arguments(std::span<const std::string> arguments,
                                           std::span<const std::string> listener_names) {
  std::vector<std::string> result;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::optional<Flag> flag = i > 0 ? as_flag(arguments[i]) : std::nullopt;
    if (flag && flag->name == graceful_flag) continue;
    if (flag && flag->name == socket_order_flag) {
      if (!flag->value) ++i;  // its value is the next argument
      continue;
    }
    result.push_back(arguments[i]);
  }
  result.emplace_back("-graceful");
  if (listener_names.size() > 1) {
    std::string order = "-socketorder=";
    for (const std::string& name : listener_names) {
      if (&name != &listener_names.front()) order += ',';
      order += name;
    }
    result.push_back(std::move(order));
  }
  return result;
}

}  // namespace larch::server
