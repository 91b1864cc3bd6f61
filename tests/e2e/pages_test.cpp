// The two pages and the template set, with the real executable.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

// A deployment on a free port with the program's views; a test changes its
// files before it starts the program.
class PagesTest : public ::testing::Test {
 protected:
  // A failed ASSERT here returns from start() alone; the calling test goes on, and its own
  // expectations then fail as well.
  void start() {
    site_.start();
    ASSERT_TRUE(site_.wait_for_output("http server Running on"))
        << site_.stdout_text() << site_.stderr_text();
  }
  Answer get(std::string_view path) { return Answer(round_trip(port_, request("GET", path))); }
  fs::path views() const { return site_.dir() / "views"; }

  // Declared before `site_`, whose initialiser puts the port into the configuration.
  int port_ = free_port();
  Deployment site_{"HTTPPort = " + std::to_string(port_) + "\n"};
};

class DevPagesTest : public PagesTest {
 protected:
  // The base class has already written a configuration without a run mode. This replaces it, which
  // works because the program is not started until the test calls start().
  DevPagesTest() { write_file(site_.dir() / "conf/app.conf", conf_); }
  // Can use `port_` because the base class is fully built before this member is initialised.
  std::string conf_ = "HTTPPort = " + std::to_string(port_) + "\nRunMode = dev\n";
};

TEST_F(PagesTest, BothPagesRenderWithTheirData) {
  start();
  Answer root = get("/");
  EXPECT_EQ(root.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(root.field("Content-Type"), "text/html; charset=utf-8");
  // The announced length must equal the number of bytes received, so a cut or padded page fails
  // here.
  EXPECT_EQ(root.field("Content-Length"), std::to_string(root.body.size()));
  EXPECT_TRUE(contains(root.body, R"(<a href="https://larch.dev">larch.dev</a>)")) << root.body;
  EXPECT_TRUE(contains(root.body, R"(<a href="mailto:hello@larch.dev">hello@larch.dev</a>)"));
  EXPECT_TRUE(contains(root.body, R"(<code id="pattern">/</code>)"));

  Answer fortnite = get("/fortnite");
  EXPECT_EQ(fortnite.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(fortnite.field("Content-Length"), std::to_string(fortnite.body.size()));
  EXPECT_TRUE(contains(fortnite.body, R"(<p id="fort">nite</p>)")) << fortnite.body;
  EXPECT_TRUE(contains(fortnite.body, R"(<p id="nite">fort</p>)"));
  EXPECT_TRUE(contains(fortnite.body, R"(<p id="testarray">hi</p>)"));
  EXPECT_TRUE(contains(fortnite.body, "<code>/fortnite</code>"));
}

TEST_F(PagesTest, WithoutViewsThePagesFailWith500) {
  // An absent views folder does not stop the start-up, unlike a broken template; the failure
  // appears when a page is requested.
  fs::remove_all(views());
  start();
  EXPECT_EQ(get("/").status_line(), "HTTP/1.1 500 Internal Server Error");
  EXPECT_TRUE(contains(site_.stdout_text(), "can't find templatefile in the path:views/index.tpl"))
      << site_.stdout_text();
}

TEST_F(PagesTest, ProdRendersFromMemoryAfterViewsAreGone) {
  start();
  // Removed after the start and before the first request, so the page can't come from a read at
  // request time.
  fs::remove_all(views());
  Answer root = get("/");
  EXPECT_EQ(root.status_line(), "HTTP/1.1 200 OK");
  EXPECT_TRUE(contains(root.body, "larch.dev"));
}

// Each case needs a port and a folder of its own, as the process is expected to end, so this test
// does without the fixture.
TEST(BrokenViewsTest, StartUpStopsWithStatus2) {
  struct Case {
    std::string_view file, text, log_line, fatal;
  };
  // The first template is used by no page and still stops the program, so the whole folder is
  // parsed at the start. The second is well formed but includes a file that does not exist.
  const Case cases[] = {
      {"admin/unused.tpl", "{{if .x}}never closed", "parse template err: admin/unused.tpl",
       "parse error in admin/unused.tpl"},
      {"index.tpl", R"({{template "header.tpl" .}})", "", "can't find template file:header.tpl"},
  };
  for (const Case& c : cases) {
    const int port = free_port();
    Deployment site("HTTPPort = " + std::to_string(port) + "\n");
    write_file(site.dir() / "views" / c.file, c.text);
    site.start();
    EXPECT_EQ(site.wait_for_exit(), 2) << c.file;
    EXPECT_TRUE(site.stderr_text().starts_with("panic: " + std::string(c.fatal)))
        << site.stderr_text();
    EXPECT_TRUE(contains(site.stdout_text(), c.log_line)) << site.stdout_text();
    // The program must give up before it announces the listener.
    EXPECT_FALSE(contains(site.stdout_text(), "http server Running"));
  }
}

TEST_F(PagesTest, FailingExecutionAnswers200WithAnEmptyBody) {
  // {{len 3}} parses, so the start-up succeeds, but fails when executed because a number has no
  // length. The paragraph before it must not reach the client.
  write_file(views() / "index.tpl", "<p>partial page</p>{{len 3}}");
  start();
  Answer root = get("/");
  EXPECT_EQ(root.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(root.field("Content-Length"), "0");
  EXPECT_EQ(root.field("Content-Type"), std::nullopt);
  EXPECT_EQ(root.body, "");
  // The debug line with the failure, then the error line with its text alone.
  std::istringstream out(site_.stdout_text());
  std::string line;
  // Skips ahead to the debug line; the stream then stands at the line that follows it, which is
  // the one checked next.
  while (std::getline(out, line) && !contains(line, "template Execute err: ")) {
  }
  // Drops everything through "err: ", which is 5 characters long: "template Execute err: boom"
  // gives "boom".
  const std::string failure = line.substr(line.find("err: ") + 5);
  EXPECT_TRUE(failure.starts_with("execution error in index.tpl")) << line;
  ASSERT_TRUE(std::getline(out, line)) << site_.stdout_text();
  EXPECT_TRUE(contains(line, "[E]")) << line;
  // The error line must repeat the same failure text at its end, after two spaces.
  EXPECT_TRUE(line.ends_with("  " + failure)) << line;
}

// In dev mode a changed template is picked up without a restart. When the new text does not parse,
// the last version that did is served and the error is logged.
TEST_F(DevPagesTest, EditsShowOnTheNextRequestAndBrokenEditsKeepTheLastGoodForm) {
  write_file(views() / "index.tpl", "first {{.Website}}");
  start();
  EXPECT_EQ(get("/").body, "first larch.dev");
  write_file(views() / "index.tpl", "second {{.Website}}");
  EXPECT_EQ(get("/").body, "second larch.dev");

  write_file(views() / "index.tpl", "third {{if}}");
  const std::string line = "parse template err: index.tpl parse error in index.tpl";
  for (int request = 1; request <= 2; ++request) {
    EXPECT_EQ(get("/").body, "second larch.dev");
    const std::string out = site_.stdout_text();
    std::size_t lines = 0;
    // Counts the occurrences in the whole output since the start. One after the first request and
    // two after the second mean that the broken file is tried again, and logged once, per request.
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(request)) << out;
  }
}

}  // namespace
}  // namespace larch::e2e
