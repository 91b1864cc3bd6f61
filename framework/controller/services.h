#pragma once
// What the controller base needs from the rest of the framework, handed to
// every page controller by its set-up step: the settings, the render step and
// the error page registry's test. The server run fills it at start-up.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/settings/settings.h"

namespace larch::controller {

class ControllerBase;

// Renders the page controller's template into the answer. Returns the error
// text of a template that failed while it ran; a failure that is a crash (a
// template missing from the template set) is thrown instead.
using RenderStep = std::function<std::optional<std::string>(ControllerBase&)>;

// Whether the error page registry has a page for the code text ("404").
using ErrorPageTest = std::function<bool(std::string_view code)>;

struct Services {
  const settings::Settings* settings = nullptr;
  RenderStep render;
  ErrorPageTest has_error_page;
};

}  // namespace larch::controller
