#pragma once
// A page controller set up for one GET request, as the dispatch would leave
// it before calling Get, with the route's "RouterPattern" in place.

#include <map>
#include <string>

#include "framework/context/context.h"
#include "framework/controller/services.h"
#include "framework/core/text_form.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace larch::testing {

template <typename Page>
struct SetUpPage {
  SetUpPage(std::string_view pattern, std::string_view name) {
    services.settings = &settings;
    context.reset(writer, request.request);
    context.set_data(core::Value::static_text("RouterPattern"), core::Value::static_text(pattern));
    page.set_up(context, name, "GET", page, services);
  }

  std::map<std::string, std::string> data() const {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : page.data()) out[core::to_text(key)] = core::to_text(value);
    return out;
  }

  settings::Settings settings = settings::build_defaults();
  controller::Services services;
  TestRequest request{"GET", "/"};
  RecordingWriter writer;
  context::Context context;
  Page page;
};

}  // namespace larch::testing
