#include "framework/errors/panic_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/failure.h"
#include "framework/errors/dev_failure_page.h"
#include "tests/errors/errors_fixture.h"
#include "tests/support/captured_output.h"

namespace larch::errors {
namespace {

using testing::Answer;
using testing::critical_messages;
using testing::default_error_pages;
using testing::default_page;

constexpr std::string_view this_file = "tests/errors/panic_guard_test.cpp";
constexpr std::string_view missing_template =
    "can't find templatefile in the path:views/index.tpl";

int crash_line = 0;
int crash_caller_line = 0;

[[gnu::noinline]] void crash(std::string_view text) {
  crash_line = __LINE__ + 1;
  throw std::runtime_error(std::string(text));
}

[[gnu::noinline]] void handler_that_crashes() {
  crash_caller_line = __LINE__ + 1;
  crash(missing_template);
  asm volatile("");  // keeps the call out of tail position
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string frame_at(int line) { return std::string(this_file) + ":" + std::to_string(line); }

class PanicGuardTest : public ::testing::Test {
 protected:
  // Runs the handler, then the guard inside the handler of what it threw,
  // as the request road does; returns the console text of both.
  std::string run(Answer& answer, const std::function<void(context::Context&)>& handler) {
    larch::testing::CapturedOutput log;
    try {
      handler(answer.context);
    } catch (...) {
      guard_panic(pages_, answer.context, settings_);
    }
    return log.text();
  }

  settings::Settings settings_ = settings::build_defaults();
  ErrorPages pages_ = default_error_pages();
};

// What the controller base's abort operations raise.
void abort_to_page(context::Context& context, core::Value code, int status) {
  context.set_output_status(status);
  throw core::Failure(std::move(code));
}
void abort_with_plain_body(context::Context& context, int status, std::string_view body) {
  context.set_output_status(status);
  context.write_status(status);
  context.write_body(body);
  throw core::StopSignal();
}

TEST_F(PanicGuardTest, WithoutFailureInFlightNothingHappens) {
  Answer answer;
  guard_panic(pages_, answer.context, settings_);
  EXPECT_FALSE(answer.writer.touched());
  EXPECT_FALSE(answer.context.started());
}

TEST_F(PanicGuardTest, StopSignalEndsQuietlyAlsoWithoutRecovery) {
  for (bool recover : {true, false}) {
    SCOPED_TRACE(recover);
    settings_.RecoverPanic = recover;
    Answer silent;
    std::string log = run(silent, [](context::Context&) { throw core::StopSignal(); });
    EXPECT_FALSE(silent.writer.touched());
    Answer aborted;
    log += run(aborted, [](context::Context& c) { abort_with_plain_body(c, 418, "418"); });
    EXPECT_EQ(aborted.writer.statuses, std::vector<int>{418});
    EXPECT_EQ(aborted.writer.body, "418");
    Answer not_a_number;
    log += run(not_a_number, [](context::Context& c) { abort_with_plain_body(c, 200, "oops"); });
    EXPECT_EQ(not_a_number.writer.statuses, std::vector<int>{200});
    EXPECT_EQ(not_a_number.writer.body, "oops");
    EXPECT_EQ(log, "");
  }
}

TEST_F(PanicGuardTest, FailureWhoseTextIsACodeWithAPageGetsThatPage) {
  struct Case {
    std::string name;
    core::Value value;
    int output_status;
    int status;
    std::string_view page;  // empty: a crash with an empty body
  } cases[] = {
      {"text 404", core::Value("404"), 404, 404, "404"},
      {"number 404", core::Value(404), 0, 404, "404"},
      {"text 422 of the forgery check", core::Value("422"), 422, 422, "422"},
      {"text '404 '", core::Value("404 "), 0, 500, ""},
      {"text 418 without page", core::Value("418"), 418, 418, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer;
    std::string log = run(answer, [&](context::Context& context) {
      abort_to_page(context, c.value, c.output_status);
    });
    EXPECT_EQ(answer.writer.statuses, std::vector<int>{c.status});
    EXPECT_EQ(answer.writer.body, c.page.empty() ? "" : default_page(pages_, c.page));
    EXPECT_EQ(critical_messages(log).empty(), !c.page.empty()) << log;
  }
}

TEST_F(PanicGuardTest, WithErrorsShowOffAnAbortIsACrashWithItsOutputStatus) {
  settings_.EnableErrorsShow = false;
  Answer answer;
  std::string log =
      run(answer, [](context::Context& c) { abort_to_page(c, core::Value("404"), 404); });
  EXPECT_EQ(answer.writer.statuses, std::vector<int>{404});
  EXPECT_EQ(answer.writer.body, "");
  std::vector<std::string> messages = critical_messages(log);
  ASSERT_GE(messages.size(), 3u) << log;
  EXPECT_EQ(messages[1], "Handler crashed with error 404");
}

TEST_F(PanicGuardTest, WithoutRecoveryTheSameFailureIsRaisedAgain) {
  settings_.RecoverPanic = false;
  for (bool is_abort : {true, false}) {
    SCOPED_TRACE(is_abort);
    Answer answer;
    const void* thrown = nullptr;
    const void* raised = nullptr;
    larch::testing::CapturedOutput log;
    try {
      try {
        if (is_abort) abort_to_page(answer.context, core::Value("404"), 404);
        handler_that_crashes();
      } catch (const std::exception& failure) {
        thrown = &failure;
        guard_panic(pages_, answer.context, settings_);
      }
    } catch (const std::exception& failure) {
      raised = &failure;
    }
    std::string text = log.text();
    EXPECT_NE(raised, nullptr);
    EXPECT_EQ(raised, thrown);
    EXPECT_FALSE(answer.writer.touched());
    EXPECT_EQ(text, "");
  }
}

TEST_F(PanicGuardTest, CrashLogsPathValueAndFramesInOrder) {
  Answer answer("MKCOL", "/fortnite?x=1");
  std::string log = run(answer, [](context::Context&) { handler_that_crashes(); });
  EXPECT_EQ(answer.writer.statuses, std::vector<int>{500});
  EXPECT_EQ(answer.writer.body, "");
  EXPECT_TRUE(answer.writer.header().empty());

  std::vector<std::string> messages = critical_messages(log);
  ASSERT_GE(messages.size(), 5u) << log;
  EXPECT_EQ(messages[0], "the request url is  /fortnite");
  EXPECT_EQ(messages[1], "Handler crashed with error " + std::string(missing_template));
  EXPECT_TRUE(ends_with(messages[2], frame_at(crash_line))) << messages[2];
  EXPECT_TRUE(ends_with(messages[3], frame_at(crash_caller_line))) << messages[3];
  const std::regex frame_line("[^ ]+:[0-9]+");
  for (std::size_t i = 2; i < messages.size(); ++i) {
    EXPECT_TRUE(std::regex_match(messages[i], frame_line)) << messages[i];
  }
}

TEST_F(PanicGuardTest, CrashStatusIsTheOutputStatusElse500AndAnEarlierOneStays) {
  struct Case {
    int output_status;
    int written_before;
    int status;
  } cases[] = {{0, 0, 500}, {404, 0, 404}, {503, 201, 201}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Answer answer;
    run(answer, [&](context::Context& context) {
      context.set_output_status(c.output_status);
      if (c.written_before != 0) context.write_status(c.written_before);
      handler_that_crashes();
    });
    EXPECT_EQ(answer.writer.statuses, std::vector<int>{c.status});
  }
}

// The standard library here carries no debug information.
TEST_F(PanicGuardTest, FramesWithoutDebugInformationShowUnknown) {
  Answer answer;
  int line = 0;
  std::string log = run(answer, [&](context::Context&) {
    std::vector<int> empty;
    line = __LINE__ + 1;
    empty.at(1);
  });
  std::vector<std::string> messages = critical_messages(log);
  ASSERT_GE(messages.size(), 4u) << log;
  EXPECT_EQ(messages[2], "???:0");
  bool caller_found = false;
  for (std::size_t i = 3; i < messages.size(); ++i) {
    caller_found = caller_found || ends_with(messages[i], frame_at(line));
  }
  EXPECT_TRUE(caller_found) << log;
}

TEST_F(PanicGuardTest, FailureOfUnknownTypeIsACrashWithFramesFromTheGuard) {
  Answer answer;
  std::string log = run(answer, [](context::Context&) { throw 42; });
  EXPECT_EQ(answer.writer.statuses, std::vector<int>{500});
  std::vector<std::string> messages = critical_messages(log);
  ASSERT_GE(messages.size(), 3u) << log;
  EXPECT_EQ(messages[1], "Handler crashed with error unknown failure");
  EXPECT_NE(messages[2].find("framework/errors/panic_guard.cpp:"), std::string::npos)
      << messages[2];
}

TEST_F(PanicGuardTest, DevModeWritesTheFailurePageWithTheLoggedFrames) {
  settings_.RunMode = "dev";
  Answer answer("MKCOL", "/fortnite?x=1", {{"X-Forwarded-For", "203.0.113.7:443, 10.0.0.1"}});
  std::string log = run(answer, [](context::Context&) { handler_that_crashes(); });
  std::vector<std::string> messages = critical_messages(log);
  ASSERT_GE(messages.size(), 3u) << log;
  std::string stack;
  for (std::size_t i = 2; i < messages.size(); ++i) stack += messages[i] + "\n";
  EXPECT_EQ(answer.writer.statuses, std::vector<int>{500});
  EXPECT_EQ(answer.writer.body, dev_failure_page({
                                    .app_name = "larch",
                                    .failure = missing_template,
                                    .method = "MKCOL",
                                    .target = "/fortnite?x=1",
                                    .client_address = "203.0.113.7",
                                    .stack = stack,
                                }));
  EXPECT_NE(answer.writer.body.find("<h2>larch:can&#39;t find templatefile"), std::string::npos);
}

TEST_F(PanicGuardTest, FailurePageNeedsExactlyDevAndErrorsRender) {
  struct Case {
    std::string_view run_mode;
    bool render;
  } cases[] = {{"dev", false}, {"prod", true}, {"Dev", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run_mode);
    settings_.RunMode = c.run_mode;
    settings_.EnableErrorsRender = c.render;
    Answer answer;
    run(answer, [](context::Context&) { handler_that_crashes(); });
    EXPECT_EQ(answer.writer.statuses, std::vector<int>{500});
    EXPECT_EQ(answer.writer.body, "");
  }
}

TEST_F(PanicGuardTest, BoundGuardServesAsRecoverFunction) {
  settings_.RecoverFunc = panic_guard(pages_);
  Answer answer;
  try {
    abort_to_page(answer.context, core::Value("403"), 403);
  } catch (...) {
    settings_.RecoverFunc(answer.context, settings_);
  }
  EXPECT_EQ(answer.writer.statuses, std::vector<int>{403});
  EXPECT_EQ(answer.writer.body, default_page(pages_, "403"));
}

}  // namespace
}  // namespace larch::errors
