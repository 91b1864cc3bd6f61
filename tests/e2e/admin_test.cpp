// The admin server of the real executable: its lines, its failure rule, its
// pages over plain HTTP beside the site, and /metrics read by the Prometheus
// client's own parser.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/site_process.h"
#include "tests/support/test_certificates.h"

namespace larch::e2e {
namespace {

constexpr const char* main_controller = "larch-site/controllers/MainController";
constexpr const char* fortnite_controller = "larch-site/controllers/FortniteController";

// Sends the requests on one connection and reads until the last one's
// answer closes it; few enough that the requests fit the socket's buffer.
void send_pipelined(int port, const std::vector<std::string>& targets) {
  std::string bytes;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    bytes += "GET " + targets[i] + " HTTP/1.1\r\nHost: localhost\r\n";
    if (i + 1 == targets.size()) bytes += "Connection: close\r\n";
    bytes += "\r\n";
  }
  round_trip(port, bytes);
}

class AdminTest : public ::testing::Test {
 protected:
  void start(const std::string& extra_conf = "") {
    site.emplace("HTTPPort = " + std::to_string(http_port) +
                 "\nEnableAdmin = true\nAdminAddr = 127.0.0.1\nAdminPort = " +
                 std::to_string(admin_port) + "\n" + extra_conf);
  }
  bool wait_for_admin() {
    return site->wait_for_output("http server Running on http://127.0.0.1:" +
                                 std::to_string(admin_port));
  }
  Answer admin_get(const std::string& target) {
    return Answer(round_trip(admin_port, request("GET", target)));
  }

  // The samples of /metrics as the Prometheus client's parser reads them.
  nlohmann::json parsed_metrics() {
    const Answer metrics = admin_get("/metrics");
    EXPECT_EQ(metrics.status_line(), "HTTP/1.1 200 OK");
    write_file(site->dir() / "metrics.txt", metrics.body);
    const std::string command =
        "/usr/bin/python3 " LARCH_SOURCE_DIR "/tests/e2e/parse_metrics.py " +
        (site->dir() / "metrics.txt").string() + " >" + (site->dir() / "parsed.json").string() +
        " 2>" + (site->dir() / "parse.err").string();
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << read_file(site->dir() / "parse.err") << "\n" << metrics.body;
    if (status != 0) return nlohmann::json::array();
    return nlohmann::json::parse(read_file(site->dir() / "parsed.json"));
  }

  int http_port = free_port();
  int admin_port = free_port();
  std::optional<Deployment> site;
};

const nlohmann::json* sample(const nlohmann::json& samples, std::string_view name,
                             const nlohmann::json& labels) {
  for (const nlohmann::json& s : samples) {
    if (s["name"] == name && s["labels"] == labels) return &s;
  }
  return nullptr;
}

TEST_F(AdminTest, WritesItsOwnLinesAndServesItsPagesInPlainHttp) {
  start();
  site->start();
  ASSERT_TRUE(wait_for_admin()) << site->stdout_text();
  ASSERT_TRUE(site->wait_for_output("http server Running on http://:" + std::to_string(http_port)));
  const std::string out = site->stdout_text();
  const std::size_t announced =
      out.find("Admin server Running on 127.0.0.1:" + std::to_string(admin_port) + "\n");
  ASSERT_NE(announced, std::string::npos) << out;
  EXPECT_LT(announced, out.find("http server Running on http://127.0.0.1:")) << out;

  struct Case {
    const char* target;
    const char* status_line;
    const char* type;
  };
  const Case cases[] = {
      {"/", "HTTP/1.1 200 OK", "text/html; charset=utf-8"},
      {"/healthcheck", "HTTP/1.1 200 OK", "text/plain; charset=utf-8"},
      {"/metrics", "HTTP/1.1 200 OK", "text/plain; version=0.0.4; charset=utf-8"},
      {"/stats", "HTTP/1.1 200 OK", "text/html; charset=utf-8"},
      {"/stats?format=json", "HTTP/1.1 200 OK", "application/json"},
      {"/settings", "HTTP/1.1 200 OK", "text/html; charset=utf-8"},
      {"/settings?format=json", "HTTP/1.1 200 OK", "application/json"},
      {"/routes", "HTTP/1.1 200 OK", "text/html; charset=utf-8"},
      {"/fortnite", "HTTP/1.1 404 Not Found", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Answer answer = admin_get(c.target);
    EXPECT_EQ(answer.status_line(), c.status_line);
    EXPECT_EQ(answer.field("Content-Type"), c.type);
  }
  EXPECT_EQ(admin_get("/healthcheck").body, "ok\n");
  EXPECT_NE(admin_get("/routes").body.find(fortnite_controller), std::string::npos);
  // The admin pages are not on the site's own port.
  EXPECT_EQ(Answer(round_trip(http_port, request("GET", "/healthcheck"))).status_line(),
            "HTTP/1.1 404 Not Found");
}

TEST_F(AdminTest, MetricsReadByThePrometheusParserCountTheTrafficSent) {
  start();
  site->start();
  ASSERT_TRUE(wait_for_admin()) << site->stdout_text();
  send_pipelined(http_port, {"/", "/", "/", "/fortnite", "/fortnite", "/nothing", "/a%22b%5Cc"});

  const nlohmann::json samples = parsed_metrics();
  struct Expected {
    const char* path;
    const char* controller;
    double count;
  };
  const Expected expected[] = {
      {"/", main_controller, 3},
      {"/fortnite", fortnite_controller, 2},
      {"/nothing", "(none)", 1},
      {"/a\"b\\c", "(none)", 1},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.path);
    const nlohmann::json labels = {
        {"method", "GET"}, {"path", e.path}, {"controller", e.controller}};
    const nlohmann::json* count = sample(samples, "larch_http_requests_total", labels);
    const nlohmann::json* sum =
        sample(samples, "larch_http_request_duration_seconds_sum_total", labels);
    const nlohmann::json* min = sample(samples, "larch_http_request_duration_seconds_min", labels);
    const nlohmann::json* max = sample(samples, "larch_http_request_duration_seconds_max", labels);
    ASSERT_TRUE(count && sum && min && max) << samples.dump();
    EXPECT_EQ((*count)["type"], "counter");
    EXPECT_EQ((*min)["type"], "gauge");
    EXPECT_EQ((*count)["value"], e.count);
    EXPECT_GT((*min)["value"].get<double>(), 0);
    EXPECT_LE((*min)["value"].get<double>(), (*max)["value"].get<double>());
    EXPECT_GE((*sum)["value"].get<double>(), (*max)["value"].get<double>());
  }
  for (const char* gauge :
       {"process_resident_memory_bytes", "process_open_fds", "process_start_time_seconds"}) {
    const nlohmann::json* s = sample(samples, gauge, nlohmann::json::object());
    ASSERT_TRUE(s) << gauge;
    EXPECT_EQ((*s)["type"], "gauge");
    EXPECT_GT((*s)["value"].get<double>(), 0) << gauge;
  }

  const nlohmann::json rows = nlohmann::json::parse(admin_get("/stats?format=json").body);
  ASSERT_EQ(rows.size(), 4u) << rows.dump();
  for (const nlohmann::json& row : rows) {
    EXPECT_LE(row["min_seconds"].get<double>(), row["max_seconds"].get<double>()) << row.dump();
    if (row["path"] == "/") {
      EXPECT_EQ(row["count"], 3) << row.dump();
    }
  }
}

TEST_F(AdminTest, ThreeThousandUnroutedPathsGiveAtMost1001Rows) {
  start();
  site->start();
  ASSERT_TRUE(wait_for_admin()) << site->stdout_text();
  for (int batch = 0; batch < 30; ++batch) {
    std::vector<std::string> targets;
    for (int i = 0; i < 100; ++i) targets.push_back("/gone/" + std::to_string(batch * 100 + i));
    send_pipelined(http_port, targets);
  }
  const nlohmann::json rows = nlohmann::json::parse(admin_get("/stats?format=json").body);
  ASSERT_LE(rows.size(), 1001u);
  std::uint64_t counted = 0;
  bool other = false;
  for (const nlohmann::json& row : rows) {
    counted += row["count"].get<std::uint64_t>();
    other = other || row["path"] == "(other)";
  }
  EXPECT_TRUE(other);
  EXPECT_EQ(counted, 3000u);
  EXPECT_EQ(parsed_metrics().size(), 4 * rows.size() + 3);
}

TEST_F(AdminTest, APortInUseEndsOnlyTheAdminServer) {
  const int taken = occupy(admin_port);
  ASSERT_GE(taken, 0);
  start();
  site->start();
  ASSERT_TRUE(site->wait_for_output("address already in use")) << site->stdout_text();
  const std::string out = site->stdout_text();
  const std::string critical =
      "ListenAndServe:  listen tcp 127.0.0.1:" + std::to_string(admin_port) + ": bind: ";
  EXPECT_LT(out.find("http server Running on http://127.0.0.1:"), out.find(critical)) << out;
  EXPECT_EQ(Answer(round_trip(http_port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(site->wait_for_exit(300ms), std::nullopt);
  EXPECT_EQ(Answer(round_trip(http_port, request("GET", "/fortnite"))).status_line(),
            "HTTP/1.1 200 OK");
  ::close(taken);
}

TEST_F(AdminTest, TheSitesFailedListenerEndsTheProcessWhileTheAdminServerRuns) {
  const int taken = occupy(http_port);
  ASSERT_GE(taken, 0);
  start("HTTPAddr = 127.0.0.1\n");
  site->start();
  EXPECT_EQ(site->wait_for_exit(), 0) << site->stdout_text();
  EXPECT_NE(site->stdout_text().find("ListenAndServe:  listen tcp 127.0.0.1:"), std::string::npos)
      << site->stdout_text();
  ::close(taken);
}

TEST_F(AdminTest, ServesPlainHttpBesideAnHttpsOnlySite) {
  const int https_port = free_port();
  start("EnableHTTP = false\nEnableHTTPS = true\nHTTPSPort = " + std::to_string(https_port) +
        "\nHTTPSCertFile = conf/server.crt\nHTTPSKeyFile = conf/server.key\n");
  const larch::testing::Credentials authority = larch::testing::make_authority("admin e2e");
  larch::testing::issue_certificate(authority, "localhost").save(site->dir() / "conf", "server");
  site->start();
  ASSERT_TRUE(wait_for_admin()) << site->stdout_text();
  ASSERT_TRUE(
      site->wait_for_output("https server Running on https://:" + std::to_string(https_port)));
  // Healthy once the HTTPS listener serves, the only one the site has.
  Answer health = admin_get("/healthcheck");
  for (int i = 0; i < 100 && health.body != "ok\n"; ++i) {
    std::this_thread::sleep_for(10ms);
    health = admin_get("/healthcheck");
  }
  EXPECT_EQ(health.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(health.body, "ok\n");
  EXPECT_EQ(admin_get("/stats").status_line(), "HTTP/1.1 200 OK");
  // The site's port speaks TLS only: plain HTTP gets no answer there.
  EXPECT_EQ(round_trip(https_port, request("GET", "/")), "");
}

}  // namespace
}  // namespace larch::e2e
