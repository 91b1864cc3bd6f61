// Error pages and the panic guard, over loopback against the real
// executable.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

// The messages of the critical console lines, in order.
std::vector<std::string> critical_messages(const std::string& console) {
  // Two spaces stand before the message, with the optional bracketed part between them. "[C]
  // [a.cpp:7]  boom" gives "boom", and so does "[C]  boom"; a colour reset right after "[C]" is
  // skipped.
  static const std::regex critical(R"(\[C\](?:\x1b\[0m)? (?:\[[^\]]*\] )? (.*))");
  std::vector<std::string> messages;
  std::size_t start = 0;
  // Takes lines that end in a newline, so a last line the program is still writing is left out
  // rather than returned cut short.
  for (std::size_t end; (end = console.find('\n', start)) != std::string::npos; start = end + 1) {
    std::smatch match;
    std::string line = console.substr(start, end - start);
    // The match points into `line`, which therefore has to be a named string that outlives it; the
    // stored message is a copy.
    if (std::regex_search(line, match, critical)) messages.push_back(match[1]);
  }
  return messages;
}

// One program with its own port and folder for each test. The constructor starts it without
// waiting, so a test asserts started() before its first request; the deployment's destructor ends
// the process and removes the folder.
class Site {
 public:
  // `extra_conf`: further lines of conf/app.conf; `without_index`: the
  // deployment's views lack "index.tpl".
  explicit Site(std::string_view extra_conf = "", bool without_index = false)
      : port_(free_port()),
        deployment_("HTTPPort = " + std::to_string(port_) + "\n" + std::string(extra_conf)) {
    // Has to happen before start(): outside dev mode the pages are rendered from memory, so a
    // template removed later would not be missed.
    if (without_index) fs::remove(deployment_.dir() / "views" / "index.tpl");
    deployment_.start();
  }
  // False when the process ends without the line or 5 seconds pass.
  bool started() { return deployment_.wait_for_output("http server Running on"); }
  Answer ask(std::string_view method, std::string_view target, std::string_view fields = "") {
    // A failed connection yields an empty string and so an empty status line, which then shows up
    // as a mismatch in the test's first expectation.
    return Answer(round_trip(port_, request(method, target, fields)));
  }
  // Returns the unparsed bytes, for a test that expects no answer at all.
  std::string raw(std::string_view method, std::string_view target) {
    return round_trip(port_, request(method, target));
  }
  Deployment& deployment() { return deployment_; }

 private:
  // Must stay above `deployment_`: members are initialised in this order, and the configuration
  // text is built from the port.
  int port_;
  Deployment deployment_;
};

TEST(ErrorsSiteTest, PathWithoutRouteGetsTheNotFoundPageAlsoForHead) {
  Site site;
  ASSERT_TRUE(site.started()) << site.deployment().stderr_text();
  Answer get = site.ask("GET", "/nope");
  EXPECT_EQ(get.status_line(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(get.field("Content-Type"), "text/html; charset=utf-8");
  // rfind with position 0 can match at the very start alone, so this is a prefix test. The page
  // begins with a newline before its doctype.
  EXPECT_EQ(get.body.rfind("\n<!DOCTYPE html>", 0), 0u);
  EXPECT_TRUE(contains(get.body, "<title>Not Found</title>"));
  EXPECT_TRUE(contains(get.body, "You like 404 pages</ul>"));
  EXPECT_EQ(get.field("Content-Length"), std::to_string(get.body.size()));

  Answer head = site.ask("HEAD", "/nope");
  EXPECT_EQ(head.status_line(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(head.field("Content-Type"), "text/html; charset=utf-8");
  // HEAD announces the length of the page that GET would send, although no body follows.
  EXPECT_EQ(head.field("Content-Length"), get.field("Content-Length"));
  EXPECT_EQ(head.body, "");
  // A missing route is an ordinary answer and not a crash, so nothing critical may be logged.
  EXPECT_TRUE(critical_messages(site.deployment().stdout_text()).empty());
}

TEST(ErrorsSiteTest, UnknownMethodGetsTheMethodNotAllowedPage) {
  Site site;
  ASSERT_TRUE(site.started()) << site.deployment().stderr_text();
  Answer answer = site.ask("BREW", "/");
  EXPECT_EQ(answer.status_line(), "HTTP/1.1 405 Method Not Allowed");
  EXPECT_EQ(answer.field("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(contains(answer.body, "<h1>Method Not Allowed</h1>"));
}

TEST(ErrorsSiteTest, MissingTemplateIsACrashWithEmptyAnswerAndCriticalLines) {
  Site site("", true);
  ASSERT_TRUE(site.started()) << site.deployment().stderr_text();
  Answer answer = site.ask("GET", "/");
  EXPECT_EQ(answer.status_line(), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(answer.field("Content-Length"), "0");
  EXPECT_FALSE(answer.field("Content-Type"));
  EXPECT_EQ(answer.body, "");

  std::vector<std::string> messages = critical_messages(site.deployment().stdout_text());
  // Stops the test before messages[0] and messages[1] are read from a shorter list. The third
  // entry guarantees that the loop below checks at least one frame line.
  ASSERT_GE(messages.size(), 3u) << site.deployment().stdout_text();
  EXPECT_EQ(messages[0], "the request url is  /");
  EXPECT_EQ(messages[1].rfind("Handler crashed with error can't find templatefile in the path:", 0),
            0u)
      << messages[1];
  EXPECT_TRUE(messages[1].ends_with("views/index.tpl")) << messages[1];
  // From the third message on, each must be a place of the form "name:number" without spaces, such
  // as "a.cpp:12".
  const std::regex frame_line("[^ ]+:[0-9]+");
  for (std::size_t i = 2; i < messages.size(); ++i) {
    EXPECT_TRUE(std::regex_match(messages[i], frame_line)) << messages[i];
  }
}

TEST(ErrorsSiteTest, DevModeShowsTheFailurePage) {
  Site site("RunMode = dev\n", true);
  ASSERT_TRUE(site.started()) << site.deployment().stderr_text();
  Answer page = site.ask("GET", "/");
  EXPECT_EQ(page.status_line(), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(page.field("Content-Type"), "text/html; charset=utf-8");
  // The apostrophe of "can't" arrives as &#39; because the page escapes the error text for HTML.
  EXPECT_TRUE(contains(page.body, "<h2>larch:can&#39;t find templatefile in the path:"))
      << page.body;
  EXPECT_TRUE(contains(page.body, "Request Method: </td><td>GET</td>"));

  // A second way into the failure page that needs no template: the method has no handler. The page
  // shows the target with its query.
  Answer webdav = site.ask("MKCOL", "/fortnite?x=1");
  EXPECT_EQ(webdav.status_line(), "HTTP/1.1 500 Internal Server Error");
  EXPECT_TRUE(contains(webdav.body, "Request URL: </td><td>/fortnite?x=1</td>")) << webdav.body;
  EXPECT_TRUE(contains(webdav.body, "RemoteAddr: </td><td>127.0.0.1</td>"));
  std::vector<std::string> messages = critical_messages(site.deployment().stdout_text());
  bool path_line = false;
  for (const std::string& message : messages) {
    // The console names the path without "?x=1". The output also holds the lines of the first
    // request, so the list is searched instead of read at a fixed index.
    path_line = path_line || message == "the request url is  /fortnite";
  }
  EXPECT_TRUE(path_line) << site.deployment().stdout_text();
}

TEST(ErrorsSiteTest, WithoutRecoveryTheConnectionClosesAndTheNextOneIsServed) {
  Site site("RecoverPanic = false\n");
  ASSERT_TRUE(site.started()) << site.deployment().stderr_text();
  EXPECT_EQ(site.raw("MKCOL", "/"), "");
  // The connection may close before the line reaches the output file, hence a wait instead of a
  // single look.
  EXPECT_TRUE(site.deployment().wait_for_output("http: panic serving 127.0.0.1:"))
      << site.deployment().stdout_text();
  EXPECT_TRUE(critical_messages(site.deployment().stdout_text()).empty());
  // A fresh connection to the same process shows that the panic ended one connection and not the
  // program.
  EXPECT_EQ(site.ask("GET", "/nope").status_line(), "HTTP/1.1 404 Not Found");
}

}  // namespace
}  // namespace larch::e2e
