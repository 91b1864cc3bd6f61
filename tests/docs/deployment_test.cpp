// docs/deployment.md, "Behind nginx", as the page gives it: larch with the
// page's settings behind a real nginx with the page's configuration. The
// upstream connection stays open between requests, and the access log
// names the client as the page's table says for each way nginx may send
// "X-Forwarded-For".

#include <gtest/gtest.h>

#include <string>

#include "tests/docs/fenced_block.h"
#include "tests/e2e/nginx_process.h"
#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

const std::string page = read_file(fs::path(LARCH_SOURCE_DIR) / "docs" / "deployment.md");

// The text with its one `from` replaced; a failure when `from` is not there.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the page no longer holds \"" << from << "\"";
    return text;
  }
  return text.replace(at, from.size(), to);
}

// The client that the access-log line of `request_line` names.
std::string logged_client(const std::string& log, std::string_view request_line) {
  const std::size_t at = log.find("\"" + std::string(request_line) + " HTTP/1.1 200");
  if (at == std::string::npos) return "(no line)";
  const std::size_t dashes = log.rfind(" - - [", at);
  const std::size_t start = log.rfind(' ', dashes - 1) + 1;
  return log.substr(start, dashes - start);
}

std::size_t open_sockets(pid_t pid) {
  std::size_t sockets = 0;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).string().starts_with("socket:")) ++sockets;
  }
  return sockets;
}

constexpr std::string_view page_forwarding = "proxy_set_header X-Forwarded-For $remote_addr;";

// larch and nginx as the page sets them up, with `forwarding` in place of
// the page's "X-Forwarded-For" line.
class BehindNginx {
 public:
  explicit BehindNginx(std::string_view forwarding = page_forwarding)
      : site_(replaced(larch_settings(), "HTTPPort = 8080", "HTTPPort = " + std::to_string(port_)) +
              "AccessLogs = true\n"),
        nginx_(nginx_config(forwarding)) {}

  // False, after a test failure, when either does not start.
  bool start() {
    EXPECT_TRUE(Nginx::installed()) << "nginx is missing: install the Debian package nginx";
    site_.start();
    EXPECT_TRUE(site_.wait_for_output("http server Running on")) << site_.stderr_text();
    EXPECT_TRUE(nginx_.start(nginx_port_)) << nginx_.error_log();
    return !::testing::Test::HasFailure();
  }

  std::string get(std::string_view target, std::string_view fields = "") {
    return Answer(round_trip(nginx_port_, request("GET", target, fields))).status_line();
  }

  Deployment& site() { return site_; }

 private:
  static std::string larch_settings() {
    return larch::testing::fenced_block(page, "```ini").value_or("");
  }

  std::string nginx_config(std::string_view forwarding) const {
    std::string config = larch::testing::fenced_block(page, "```nginx").value_or("");
    config = replaced(config, "127.0.0.1:8080", "127.0.0.1:" + std::to_string(port_));
    config =
        replaced(config, "listen 80;", "listen 127.0.0.1:" + std::to_string(nginx_port_) + ";");
    return replaced(config, page_forwarding, forwarding);
  }

  int port_ = free_port();
  int nginx_port_ = free_port();
  Deployment site_;
  Nginx nginx_;
};

TEST(BehindNginxTest, TheUpstreamConnectionIsKeptBetweenRequests) {
  BehindNginx setup;
  ASSERT_TRUE(setup.start());
  const std::size_t listening = open_sockets(setup.site().pid());
  for (int i = 0; i < 5; ++i) ASSERT_EQ(setup.get("/"), "HTTP/1.1 200 OK");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(open_sockets(setup.site().pid()), listening + 1);
}

// A row of the page's table: what nginx sends, and the client the log then
// names for a client that sends "X-Forwarded-For: 6.6.6.6" and for one
// that sends none.
struct ForwardingCase {
  const char* row;         // the table's first cell
  const char* forwarding;  // the line in the nginx configuration
  const char* with_header;
  const char* without_header;
};

class ForwardingTest : public ::testing::TestWithParam<ForwardingCase> {};

TEST_P(ForwardingTest, TheAccessLogNamesTheClientAsTheTableSays) {
  const ForwardingCase& c = GetParam();
  ASSERT_NE(page.find(std::string("| ") + c.row + " |"), std::string::npos)
      << "no row " << c.row << " in the page's table";
  BehindNginx setup(c.forwarding);
  ASSERT_TRUE(setup.start());
  ASSERT_EQ(setup.get("/", "X-Forwarded-For: 6.6.6.6\r\n"), "HTTP/1.1 200 OK");
  ASSERT_EQ(setup.get("/fortnite"), "HTTP/1.1 200 OK");
  ASSERT_TRUE(setup.site().wait_for_output("\"GET /fortnite HTTP/1.1"));
  const std::string log = setup.site().stdout_text();
  EXPECT_EQ(logged_client(log, "GET /"), c.with_header) << log;
  EXPECT_EQ(logged_client(log, "GET /fortnite"), c.without_header) << log;
}

INSTANTIATE_TEST_SUITE_P(
    TableRows, ForwardingTest,
    ::testing::Values(
        ForwardingCase{"`proxy_set_header X-Forwarded-For $remote_addr;`",
                       "proxy_set_header X-Forwarded-For $remote_addr;", "127.0.0.1", "127.0.0.1"},
        ForwardingCase{"`proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;`",
                       "proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;", "6.6.6.6",
                       "127.0.0.1"},
        ForwardingCase{"nothing", "", "6.6.6.6", "127.0.0.1"}));

}  // namespace
}  // namespace larch::e2e
