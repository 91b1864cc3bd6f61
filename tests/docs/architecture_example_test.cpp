// The worked example of docs/architecture.md, "Adding a page": the build
// writes its files out of the page and compiles them into a copy of the
// program (and its controller test into this binary); here the copy is
// started with the page's template, and it must give the answer the page
// shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/fenced_block.h"
#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The answer the page shows after its curl command: the status line and
// some header fields, an empty line, then body lines with "..." for lines
// it leaves out.
struct ShownAnswer {
  std::vector<std::string> head;
  std::vector<std::string> body;
};

ShownAnswer shown_answer() {
  const std::string page = read_file(fs::path(LARCH_SOURCE_DIR) / "docs" / "architecture.md");
  const auto block = larch::testing::fenced_block_after(page, [](std::string_view line) {
    return line.find("curl -i http://localhost:8080/about") != std::string_view::npos;
  });
  if (!block) return {};
  ShownAnswer shown;
  bool in_body = false;
  for (std::string& line : lines_of(*block)) {
    if (line.empty() && !in_body) {
      in_body = true;
    } else {
      (in_body ? shown.body : shown.head).push_back(std::move(line));
    }
  }
  return shown;
}

class AboutPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.emplace("HTTPPort = " + std::to_string(port_) + "\n");
    write_file(site_->dir() / "views" / "about.tpl",
               read_file(fs::path(LARCH_EXAMPLE_DIR) / "views" / "about.tpl"));
    Deployment::Launch launch;
    launch.program = LARCH_ABOUT_SITE;
    site_->start(launch);
    ASSERT_TRUE(site_->wait_for_output("http server Running on"))
        << site_->stdout_text() << site_->stderr_text();
  }

  Answer get(std::string_view method, std::string_view target) {
    return Answer(round_trip(port_, request(method, target)));
  }

  int port_ = free_port();
  std::optional<Deployment> site_;
};

TEST_F(AboutPageTest, AnswersAsThePageShows) {
  const ShownAnswer shown = shown_answer();
  ASSERT_FALSE(shown.head.empty()) << "no answer under the curl command";
  ASSERT_FALSE(shown.body.empty()) << "the answer shows no body";
  const Answer answer = get("GET", "/about");
  const std::vector<std::string> head = lines_of(answer.head);
  EXPECT_EQ(answer.status_line(), shown.head.front());
  for (const std::string& field : shown.head) {
    EXPECT_NE(std::find(head.begin(), head.end(), field), head.end())
        << "not in the answer: " << field << "\n"
        << answer.head;
  }
  // The shown lines in order: each right after the one before it unless
  // "..." stands between them, the first at the start.
  const std::vector<std::string> body = lines_of(answer.body);
  auto next = body.begin();
  bool anchored = true;
  for (const std::string& line : shown.body) {
    if (line == "...") {
      anchored = false;
      continue;
    }
    auto found = anchored ? (next != body.end() && *next == line ? next : body.end())
                          : std::find(next, body.end(), line);
    ASSERT_NE(found, body.end()) << "not in the body where the page shows it: " << line << "\n"
                                 << answer.body;
    next = found + 1;
    anchored = true;
  }
}

TEST_F(AboutPageTest, TheHtmlSuffixGivesThePageAndPostTheTextAnswer) {
  const Answer page = get("GET", "/about");
  ASSERT_EQ(page.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(get("GET", "/about.html").body, page.body);
  const Answer post = get("POST", "/about");
  EXPECT_EQ(post.status_line(), "HTTP/1.1 405 Method Not Allowed");
  EXPECT_EQ(post.field("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(post.body, "Method Not Allowed\n");
}

}  // namespace
}  // namespace larch::e2e
