#pragma once
// A request context over a recording writer, the default settings and the
// default error pages, for the errors tests.

#include <string>
#include <string_view>
#include <vector>

#include "framework/context/context.h"
#include "framework/errors/default_pages.h"
#include "framework/errors/error_pages.h"
#include "framework/settings/settings.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace larch::errors::testing {

struct Answer {
  explicit Answer(std::string method = "GET", std::string target = "/nope",
                  larch::testing::TestRequest::Fields fields = {})
      : request(std::move(method), std::move(target), fields) {
    context.reset(writer, request.request);
  }

  larch::testing::TestRequest request;
  larch::testing::RecordingWriter writer;
  context::Context context;
};

inline ErrorPages default_error_pages() {
  ErrorPages pages;
  register_default_pages(pages);
  return pages;
}

// The page the default writer of `code` writes.
inline std::string default_page(const ErrorPages& pages, std::string_view code) {
  Answer answer;
  pages.find(code)->writer(answer.context);
  return answer.writer.body;
}

// The messages of the console lines at the critical level, in order.
inline std::vector<std::string> critical_messages(std::string_view console) {
  constexpr std::string_view tag = "\x1b[1;35m[C]\x1b[0m  ";
  std::vector<std::string> messages;
  while (!console.empty()) {
    std::string_view line = console.substr(0, console.find('\n'));
    console.remove_prefix(std::min(console.size(), line.size() + 1));
    if (auto at = line.find(tag); at != std::string_view::npos) {
      messages.emplace_back(line.substr(at + tag.size()));
    }
  }
  return messages;
}

}  // namespace larch::errors::testing
