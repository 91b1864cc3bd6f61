// Server-side sessions with the real executable: start-up failures, a store
// that fails while serving, and two instances behind a real nginx.

#include <gtest/gtest.h>

#include <map>

#include "tests/e2e/nginx_process.h"
#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

const std::string secret = "e2e secret: at least thirty-two characters long";

std::string sessions_conf(int port, std::string_view more) {
  return "HTTPPort = " + std::to_string(port) + "\nSessionOn = true\nSessionName = sid\n" +
         std::string(more);
}

std::string cookie_store_conf(int port) {
  return sessions_conf(
      port, "SessionProvider = cookie\nSessionProviderConfig = {\"securityKey\": \"" + secret +
                "\"}\nAccessLogs = true\n");
}

TEST(SessionsTest, ASessionSetUpThatCannotWorkStopsStartUpWithStatus2) {
  const struct {
    std::string conf;
    std::string cause;
  } cases[] = {
      {"sessionConfig = {\"cookieName\": \n", "sessionConfig is not valid JSON"},
      {"sessionConfig = [1, 2]\n", "sessionConfig must be a JSON object"},
      {"sessionConfig = {\"gclifetime\": \"an hour\"}\n", "\"gclifetime\" must be a whole number"},
      {"SessionProvider = redis\n", "unknown SessionProvider \"redis\""},
      {"SessionProvider = file\nSessionProviderConfig = conf/app.conf\n", "is not a directory"},
      {"SessionProvider = cookie\nSessionProviderConfig = {\"securityKey\": \"short-secret\"}\n",
       "securityKey must be at least 32 characters"},
  };
  for (const auto& c : cases) {
    Deployment site(sessions_conf(free_port(), c.conf));
    site.start();
    EXPECT_EQ(site.wait_for_exit(), 2) << c.conf;
    const std::string err = site.stderr_text();
    EXPECT_TRUE(err.starts_with("panic: ")) << err;
    EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    EXPECT_EQ(err.find("short-secret"), std::string::npos) << err;
    EXPECT_EQ(site.stdout_text().find("Running on"), std::string::npos) << site.stdout_text();
  }
}

TEST(SessionsTest, AStoreThatFailsWhileServingGivesThe503PageAndServingGoesOn) {
  const int port = free_port();
  Deployment site(sessions_conf(port, "SessionProvider = file\nSessionProviderConfig = store\n"));
  site.start();
  ASSERT_TRUE(site.wait_for_output("http server Running on")) << site.stderr_text();
  const std::string cookie = "Cookie: sid=" + std::string(32, 'a') + "\r\n";
  Answer first(round_trip(port, request("GET", "/", cookie)));
  EXPECT_EQ(first.status_line(), "HTTP/1.1 200 OK");
  const std::string issued = first.field("Set-Cookie").value_or("");
  EXPECT_TRUE(issued.starts_with("sid=")) << issued;
  EXPECT_EQ(issued.find(std::string(32, 'a')), std::string::npos);  // not adopted

  fs::remove_all(site.dir() / "store");
  write_file(site.dir() / "store", "a plain file now");
  Answer failed(round_trip(port, request("GET", "/", cookie)));
  EXPECT_EQ(failed.status_line(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_NE(failed.body.find("Service Unavailable"), std::string::npos) << failed.body;
  EXPECT_TRUE(site.wait_for_output("[E]"));
  EXPECT_TRUE(contains(site.stdout_text(), "store/" + std::string(32, 'a') + ": not a directory"))
      << site.stdout_text();
  EXPECT_EQ(Answer(round_trip(port, request("GET", "/fortnite"))).status_line(), "HTTP/1.1 200 OK");
}

// A client that keeps the cookies it is given and sends them back, as a
// browser does.
class CookieJar {
 public:
  // GET through the port; the "Set-Cookie" fields of the answer are kept.
  Answer get(int port, std::string_view target) {
    std::string fields;
    for (const auto& [name, value] : cookies_) fields += "Cookie: " + name + "=" + value + "\r\n";
    Answer answer(round_trip(port, request("GET", target, fields)));
    if (std::optional<std::string> set = answer.field("Set-Cookie")) {
      const std::string pair = set->substr(0, set->find(';'));
      cookies_[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      ++cookies_set_;
    }
    return answer;
  }
  int cookies_set() const { return cookies_set_; }

 private:
  std::map<std::string, std::string> cookies_;
  int cookies_set_ = 0;
};

int pages_served(const Deployment& site) {
  const std::string out = site.stdout_text();
  int count = 0;
  for (std::size_t at = out.find("\"GET / HTTP/"); at != std::string::npos;
       at = out.find("\"GET / HTTP/", at + 1)) {
    ++count;
  }
  return count;
}

TEST(SessionsTest, ABrowserKeepsItsSessionAcrossTwoInstancesBehindNginx) {
  ASSERT_TRUE(Nginx::installed()) << "nginx is missing: install the Debian package nginx";
  // With the memory store each instance knows only its own sessions: the
  // other one issues a new cookie. With the cookie store and one key, both
  // accept the session that either issued.
  const struct {
    const char* store;
    bool kept;
  } cases[] = {{"cookie", true}, {"memory", false}};
  for (const auto& c : cases) {
    const int ports[] = {free_port(), free_port()};
    std::vector<std::unique_ptr<Deployment>> sites;
    for (int port : ports) {
      const std::string conf = std::string(c.store) == "cookie"
                                   ? cookie_store_conf(port)
                                   : sessions_conf(port, "AccessLogs = true\n");
      sites.push_back(std::make_unique<Deployment>(conf));
      sites.back()->start();
      ASSERT_TRUE(sites.back()->wait_for_output("http server Running on"));
    }
    const int balancer = free_port();
    Nginx nginx("  upstream larch {\n    server 127.0.0.1:" + std::to_string(ports[0]) +
                ";\n    server 127.0.0.1:" + std::to_string(ports[1]) +
                ";\n  }\n  server {\n    listen 127.0.0.1:" + std::to_string(balancer) +
                ";\n    location / { proxy_pass http://larch; }\n  }");
    ASSERT_TRUE(nginx.start(balancer)) << nginx.error_log();

    CookieJar browser;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(browser.get(balancer, "/").status_line(), "HTTP/1.1 200 OK") << nginx.error_log();
    }
    EXPECT_EQ(pages_served(*sites[0]), 3) << c.store;
    EXPECT_EQ(pages_served(*sites[1]), 3) << c.store;
    if (c.kept) {
      EXPECT_EQ(browser.cookies_set(), 1) << c.store;
    } else {
      EXPECT_GT(browser.cookies_set(), 1) << c.store;
    }
  }
}

}  // namespace
}  // namespace larch::e2e
