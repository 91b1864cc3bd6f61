#include "framework/errors/error_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/errors/errors_fixture.h"
#include "tests/support/captured_output.h"

namespace larch::errors {
namespace {

using testing::Answer;
using testing::default_error_pages;
using testing::default_page;

class ErrorAnswerTest : public ::testing::Test {
 protected:
  settings::Settings settings_ = settings::build_defaults();
  ErrorPages pages_ = default_error_pages();
};

TEST_F(ErrorAnswerTest, AnswersWithThePageOfTheCodeElse503Else500) {
  ErrorPages without_503;
  without_503.add("500", pages_.find("500")->writer);
  ErrorPages only_404;
  only_404.add("404", pages_.find("404")->writer);
  struct Case {
    const ErrorPages* pages;
    std::string_view code;
    int status;
    std::string_view page;
  } cases[] = {
      {&pages_, "404", 404, "404"},       {&pages_, "405", 405, "405"},
      {&pages_, "418", 503, "503"},       {&pages_, "404 ", 503, "503"},
      {&without_503, "418", 500, "500"},  {&only_404, "404", 404, "404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Answer answer;
    error_answer(*c.pages, settings_, c.code, answer.context);
    EXPECT_EQ(answer.writer.statuses, std::vector<int>{c.status});
    EXPECT_EQ(answer.context.written_status(), c.status);
    EXPECT_EQ(answer.writer.body, default_page(pages_, c.page));
    EXPECT_TRUE(answer.writer.header().empty());
  }
}

TEST_F(ErrorAnswerTest, EarlierStatusStaysAndThePageFollowsIt) {
  Answer answer;
  answer.context.set_output_status(417);
  answer.context.write_status(302);
  answer.context.write_body("before ");
  error_answer(pages_, settings_, "404", answer.context);
  EXPECT_EQ(answer.writer.statuses, std::vector<int>{302});
  EXPECT_EQ(answer.writer.body, "before " + default_page(pages_, "404"));
  EXPECT_EQ(answer.context.output_status(), 417);
}

TEST_F(ErrorAnswerTest, WithoutEven500TheCodeTextIsTheBody) {
  ErrorPages none;
  struct Case {
    std::string_view code;
    int output_status;
    int status;
  } cases[] = {
      {"418", 0, 418}, {"404", 0, 404}, {"oops", 0, 503}, {"oops", 422, 422}, {"99", 0, 503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " output " + std::to_string(c.output_status));
    Answer answer;
    answer.context.set_output_status(c.output_status);
    error_answer(none, settings_, c.code, answer.context);
    EXPECT_EQ(answer.writer.statuses, std::vector<int>{c.status});
    EXPECT_EQ(answer.writer.body, c.code);
  }
}

TEST_F(ErrorAnswerTest, AccessLogGetsAnEarlyRecordWithTheStatusOfThePageFound) {
  settings_.Log.AccessLogs = true;
  larch::testing::CapturedOutput log;
  Answer missing("GET", "/nope?q=1");
  error_answer(pages_, settings_, "418", missing.context);
  Answer static_file("GET", "/static/missing.css");
  error_answer(pages_, settings_, "404", static_file.context);
  std::string text = log.text();
  EXPECT_NE(text.find("127.0.0.1 - - [01/Jan/0001 12:00:00] \"GET /nope?q=1 HTTP/1.1 503 0\" "
                      "0.000000"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("missing.css"), std::string::npos) << text;
}

TEST_F(ErrorAnswerTest, StaticLogsAndAccessLogsOffDecideOnTheRecord) {
  struct Case {
    bool access_logs;
    bool static_logs;
    bool recorded;
  } cases[] = {{true, true, true}, {false, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    settings_.Log.AccessLogs = c.access_logs;
    settings_.Log.EnableStaticLogs = c.static_logs;
    larch::testing::CapturedOutput log;
    Answer answer("GET", "/static/missing.css");
    error_answer(pages_, settings_, "404", answer.context);
    std::string text = log.text();
    EXPECT_EQ(text.find("\"GET /static/missing.css HTTP/1.1 404 0\"") != std::string::npos,
              c.recorded)
        << c.access_logs << c.static_logs << text;
  }
}

}  // namespace
}  // namespace larch::errors
