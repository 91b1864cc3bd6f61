#include "framework/admin/secrets.h"

#include <array>
#include <nlohmann/json.hpp>

#include "framework/core/utf8.h"

namespace larch::admin {
namespace {

void mask_members(nlohmann::ordered_json& value) {
  if (value.is_object()) {
    for (auto& [name, member] : value.items()) {
      if (is_secret_member(name)) {
        member = masked_secret;
      } else {
        mask_members(member);
      }
    }
  } else if (value.is_array()) {
    for (nlohmann::ordered_json& item : value) mask_members(item);
  }
}

}  // namespace

bool is_secret_field(std::string_view name) {
  return name == "XSRFKey" || name == "SessionProviderConfig";
}

bool is_secret_member(std::string_view name) {
  const std::string lowered = core::to_lower(name);
  constexpr std::array<std::string_view, 4> words{"password", "secret", "token", "key"};
  for (std::string_view word : words) {
    if (lowered.find(word) != std::string::npos) return true;
  }
  return lowered == "webhookurl";
}

std::string mask_configuration(std::string_view json) {
  if (json.empty()) return {};
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(json, nullptr, false);
  if (value.is_discarded()) return std::string(masked_secret);
  mask_members(value);
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace larch::admin
