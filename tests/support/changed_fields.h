#pragma once
// The settings fields whose values differ between two records, by name, in
// the order of the descriptor table; the function field compares by being
// set or not.

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "framework/settings/settings.h"

namespace larch::testing {

inline bool same_value(settings::ConstFieldRef a, settings::ConstFieldRef b) {
  return std::visit(
      [&b](auto left) {
        using Pointer = decltype(left);
        if constexpr (std::is_same_v<Pointer, std::monostate>) {
          return true;
        } else {
          auto* right = std::get<Pointer>(b);
          if constexpr (std::is_same_v<Pointer, const settings::RecoverFunction*>) {
            return static_cast<bool>(*left) == static_cast<bool>(*right);
          } else {
            return *left == *right;
          }
        }
      },
      a);
}

inline std::vector<std::string> changed_fields(const settings::Settings& a,
                                               const settings::Settings& b) {
  std::vector<std::string> changed;
  for (const settings::FieldDescriptor& field : settings::field_table()) {
    if (field.locate != nullptr && !same_value(field.locate(a), field.locate(b))) {
      changed.emplace_back(field.name);
    }
  }
  return changed;
}

}  // namespace larch::testing
