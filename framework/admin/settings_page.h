#pragma once
// The settings record as the admin server shows it: every field of the
// field table in declaration order, secrets masked (secrets.h). The record
// is read-only once serving starts, so the page is made once.

#include <string>

#include "framework/settings/settings.h"

namespace larch::admin {

struct SettingsPage {
  std::string html;  // a table of setting, type and value
  std::string json;  // one object keyed by field name
};

// Reads the record without changing it.
SettingsPage make_settings_page(const settings::Settings& settings);

}  // namespace larch::admin
