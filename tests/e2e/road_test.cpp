// The request road and the page controllers' default answers, over loopback
// against the real executable.

#include <gtest/gtest.h>

#include <vector>

#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

// All tests of the suite share one process, so the port and the deployment are static. Console
// output piles up across tests, so a test may look for a line in it but not count on its position.
class SiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    port_ = free_port();
    // Created here and not as a static object, so that the folder and process exist just for the
    // run of the suite.
    site_ = new Deployment("HTTPPort = " + std::to_string(port_) + "\n");
    site_->start();
    ASSERT_TRUE(site_->wait_for_output("http server Running on")) << site_->stderr_text();
  }
  static void TearDownTestSuite() {
    // Deleting the deployment kills the process and removes its folder; without this both would
    // outlive the suite.
    delete site_;
    site_ = nullptr;
  }

  static Answer ask(std::string_view method, std::string_view target,
                    std::string_view fields = "", std::string_view body = "") {
    return Answer(round_trip(port_, request(method, target, fields, body)));
  }

  // Shared with the derived suite, which fills the same two variables with its own program.
  static inline int port_ = 0;
  static inline Deployment* site_ = nullptr;
};

TEST_F(SiteTest, PostGetsThePlainText405) {
  for (const char* target : {"/", "/fortnite"}) {
    Answer answer = ask("POST", target, "Content-Type: text/plain\r\n", "hello");
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 405 Method Not Allowed");
    EXPECT_EQ(answer.field("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(answer.field("X-Content-Type-Options"), "nosniff");
    // "Method Not Allowed" has 18 characters and the newline makes 19.
    EXPECT_EQ(answer.field("Content-Length"), "19");
    EXPECT_TRUE(answer.field("Date"));
    EXPECT_FALSE(answer.field("Allow"));
    EXPECT_EQ(answer.body, "Method Not Allowed\n");
  }
}

TEST_F(SiteTest, HeadGetsThe405FieldsWithoutTheBody) {
  Answer answer = ask("HEAD", "/");
  EXPECT_EQ(answer.status_line(), "HTTP/1.1 405 Method Not Allowed");
  // The length still counts the body that a POST would get, while the body itself is left out.
  EXPECT_EQ(answer.field("Content-Length"), "19");
  EXPECT_EQ(answer.body, "");
}

TEST_F(SiteTest, WebDavMethodsFailWithStatus500) {
  for (const char* method : {"MKCOL", "LOCK", "PROPFIND"}) {
    Answer answer = ask(method, "/fortnite?x=1");
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 500 Internal Server Error") << method;
    // Outside dev mode a crash sends no details to the client; the reason goes to the console,
    // where the next check looks for it.
    EXPECT_EQ(answer.body, "");
  }
  EXPECT_NE(site_->stdout_text().find("Handler crashed with error no handler for method MKCOL"),
            std::string::npos);
}

TEST_F(SiteTest, TraceEchoesWithoutCredentials) {
  Answer answer = ask("TRACE", "/fortnite?x=1",
                      "Cookie: s=secret\r\nAuthorization: Basic x\r\nX-Twice: 1\r\nX-Twice: 2\r\n");
  EXPECT_EQ(answer.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.field("Content-Type"), "message/http");
  EXPECT_EQ(answer.field("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(answer.field("Content-Length"), std::to_string(answer.body.size()));
  // The echo starts with an empty line, followed by the request line with its query unchanged.
  EXPECT_TRUE(answer.body.starts_with("\r\nTRACE /fortnite?x=1 HTTP/1.1\r\n")) << answer.body;
  EXPECT_TRUE(answer.body.ends_with("\r\n"));
  // A field sent twice must come back as two lines and not be merged into one.
  EXPECT_NE(answer.body.find("\r\nX-Twice: 1\r\n"), std::string::npos);
  EXPECT_NE(answer.body.find("\r\nX-Twice: 2\r\n"), std::string::npos);
  // The names of the withheld fields must be absent, and "secret" checks that the cookie's value
  // does not turn up under another name either.
  for (const char* hidden : {"Cookie", "Authorization", "Host", "secret"}) {
    EXPECT_EQ(answer.body.find(hidden), std::string::npos) << hidden;
  }
}

TEST_F(SiteTest, PathsWithoutARouteAndUnknownMethodsGetTheirErrorStatus) {
  EXPECT_EQ(ask("GET", "/nope").status_line(), "HTTP/1.1 404 Not Found");
  // Route matching respects case: /fortnite exists, /FORTNITE does not.
  EXPECT_EQ(ask("GET", "/FORTNITE").status_line(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(ask("BREW", "/").status_line(), "HTTP/1.1 405 Method Not Allowed");
  // "%zz" is not a valid percent escape, so the query can't be decoded and the answer is 500, not
  // the 405 that a POST to this path gets otherwise.
  EXPECT_EQ(ask("POST", "/?a=%zz").status_line(), "HTTP/1.1 500 Internal Server Error");
}

TEST_F(SiteTest, ATargetWithoutAPathGetsAnEmptyOk) {
  // CONNECT names a host and port in place of a path, so there is nothing to match against the
  // routes.
  Answer answer = ask("CONNECT", "example.test:443");
  EXPECT_EQ(answer.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(answer.body, "");
}

TEST_F(SiteTest, ThePagesAreRenderedWithTheirData) {
  struct Case {
    const char* target;
    std::vector<const char*> shown;
  };
  // The last two rows show that an extension or a trailing slash still leads to the /fortnite
  // page, and that the pattern it prints stays the plain one.
  const Case cases[] = {
      {"/", {"https://larch.dev", "mailto:hello@larch.dev", "<code id=\"pattern\">/</code>"}},
      {"/fortnite",
       {"<p id=\"fort\">nite</p>", "<p id=\"nite\">fort</p>", "<p id=\"testarray\">hi</p>",
        "<code>/fortnite</code>"}},
      {"/fortnite.json", {"<code>/fortnite</code>"}},
      {"/fortnite/", {"<code>/fortnite</code>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Answer answer = ask("GET", c.target);
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.field("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(answer.field("Content-Length"), std::to_string(answer.body.size()));
    for (const char* text : c.shown) EXPECT_NE(answer.body.find(text), std::string::npos) << text;
  }
}

// Hides the base class's set-up with one that turns on the token check and inherits its tear-down.
// Sharing the static members works because one suite is torn down before the next is set up.
class ForgerySiteTest : public SiteTest {
 protected:
  static void SetUpTestSuite() {
    port_ = free_port();
    site_ = new Deployment("HTTPPort = " + std::to_string(port_) +
                           "\nEnableXSRF = true\nXSRFKey = e2e-secret\n");
    site_->start();
    ASSERT_TRUE(site_->wait_for_output("http server Running on")) << site_->stderr_text();
  }
};

TEST_F(ForgerySiteTest, PostsNeedTheTokenOfTheirCookie) {
  Answer page = ask("GET", "/");
  std::optional<std::string> set_cookie = page.field("Set-Cookie");
  ASSERT_TRUE(set_cookie);
  ASSERT_TRUE(set_cookie->starts_with("_xsrf="));
  EXPECT_NE(set_cookie->find("HttpOnly"), std::string::npos);
  // Cuts the attributes off at the first semicolon, leaving the name=value pair that a client
  // sends back.
  const std::string cookie = set_cookie->substr(0, set_cookie->find(';'));
  // "_xsrf=" is 6 characters long and the token ends at the first bar. For "_xsrf=abc|1|2" the bar
  // is at 9, so 9 - 6 = 3 characters are taken: "abc".
  const std::string token = cookie.substr(6, cookie.find('|') - 6);
  const std::string cookie_field = "Cookie: " + cookie + "\r\n";
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";

  // A request with no token at all gets 422, while one whose token doesn't match its cookie gets
  // 417 below.
  EXPECT_EQ(ask("POST", "/").status_line(), "HTTP/1.1 422 Unprocessable Entity");
  EXPECT_EQ(ask("POST", "/", cookie_field + form, "_xsrf=forged").status_line(),
            "HTTP/1.1 417 Expectation Failed");
  EXPECT_EQ(ask("POST", "/", "X-Xsrftoken: " + token + "\r\n").status_line(),
            "HTTP/1.1 417 Expectation Failed");  // no cookie: a new token was issued
  // Here 405 is the sign of success: the token was accepted and the request reached the
  // controller, which has no POST handler.
  EXPECT_EQ(ask("POST", "/", cookie_field + form, "_xsrf=" + token).status_line(),
            "HTTP/1.1 405 Method Not Allowed");
  // The token may also come in a header field, with no form body, and DELETE passes the same
  // check.
  EXPECT_EQ(ask("DELETE", "/", cookie_field + "X-Csrftoken: " + token + "\r\n").status_line(),
            "HTTP/1.1 405 Method Not Allowed");
}

}  // namespace
}  // namespace larch::e2e
