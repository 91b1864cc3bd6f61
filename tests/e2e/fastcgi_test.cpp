// FastCGI serving with the real executable: the answers and access records
// of the HTTP mode, over TCP, a Unix-domain socket and standard input.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/site_process.h"
#include "tests/support/fastcgi_client.h"

namespace larch::e2e {
namespace {

using larch::testing::FcgiAnswer;
using larch::testing::FcgiClient;
using larch::testing::FcgiParams;
using larch::testing::fcgi_request;
using larch::testing::nginx_params;

const std::string site_css = "body { color: #222; }\n";

// The program's views and a static file.
void furnish(Deployment& site) { write_file(site.dir() / "static/css/site.css", site_css); }

struct Exchange {
  std::string method;
  std::string target;
  std::string content_type;
  std::string body;
};

// The parameters nginx sends for the request that request() writes.
FcgiParams params_for(const Exchange& e) {
  const std::string length = e.body.empty() ? "" : std::to_string(e.body.size());
  FcgiParams fields = {{"HTTP_CONNECTION", "close"}};
  if (!e.content_type.empty()) fields.emplace_back("HTTP_CONTENT_TYPE", e.content_type);
  if (!length.empty()) fields.emplace_back("HTTP_CONTENT_LENGTH", length);
  FcgiParams params = nginx_params(e.method, e.target, fields, length);
  for (auto& [name, value] : params) {
    if (name == "CONTENT_TYPE") value = e.content_type;
  }
  return params;
}

// "NNN", the field lines but the connection's own, and the body.
struct Outcome {
  std::string status;
  std::vector<std::string> fields;
  std::string body;
  bool operator==(const Outcome&) const = default;
};

std::vector<std::string> field_lines(std::string_view head, bool skip_connection_fields) {
  std::vector<std::string> lines;
  head.remove_prefix(head.find("\r\n") + 2);
  while (!head.empty()) {
    const std::string line(head.substr(0, head.find("\r\n")));
    head.remove_prefix(line.size() + 2);
    const std::string name = line.substr(0, line.find(':'));
    if (skip_connection_fields && (name == "Date" || name == "Connection")) continue;
    lines.push_back(line);
  }
  return lines;
}

Outcome over_http(int port, const Exchange& e) {
  std::string fields;
  if (!e.content_type.empty()) fields = "Content-Type: " + e.content_type + "\r\n";
  const Answer answer(round_trip(port, request(e.method, e.target, fields, e.body)));
  return {answer.head.substr(9, 3), field_lines(answer.head, true), answer.body};
}

Outcome over_fastcgi(FcgiClient& client, std::uint16_t id, const Exchange& e) {
  EXPECT_TRUE(client.send(fcgi_request(id, params_for(e), e.body)));
  const FcgiAnswer answer = client.answer(id);
  EXPECT_TRUE(answer.ended) << e.method << " " << e.target;
  return {answer.status_line().substr(8, 3), field_lines(answer.head(), false), answer.body()};
}

// The access records, without the times that differ from run to run.
std::vector<std::string> access_records(const std::string& console) {
  static const std::regex times(R"(\[\d\d/\w+/\d{4} \d\d:\d\d:\d\d\]|" \d+\.\d+)");
  std::vector<std::string> records;
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);) {
    if (!contains(line, "[M]") || !contains(line, " HTTP/1.1 ")) continue;
    records.push_back(std::regex_replace(line.substr(24), times, "<time>"));
  }
  return records;
}

std::string conf(bool fastcgi, int port) {
  return std::string(fastcgi ? "EnableFcgi = true\n" : "") + "HTTPAddr = 127.0.0.1\nHTTPPort = " +
         std::to_string(port) + "\nAccessLogs = true\nMaxMemory = 64\nMaxUploadSize = 300\n";
}

TEST(FastcgiMode, AnswersAndLogsAsTheHttpModeDoes) {
  const int http_port = free_port();
  const int fcgi_port = free_port();
  Deployment http_site(conf(false, http_port));
  Deployment fcgi_site(conf(true, fcgi_port));
  furnish(http_site);
  furnish(fcgi_site);
  http_site.start();
  fcgi_site.start();
  ASSERT_TRUE(http_site.wait_for_output("http server Running on")) << http_site.stderr_text();

  const std::string multipart = "multipart/form-data; boundary=b";
  const Exchange exchanges[] = {
      {"GET", "/", "", ""},
      {"GET", "/fortnite?x=1", "", ""},
      {"HEAD", "/fortnite", "", ""},
      {"GET", "/static/css/site.css", "", ""},
      {"GET", "/nothing", "", ""},
      {"FOO", "/", "", ""},
      {"POST", "/", "application/x-www-form-urlencoded", "a=1"},
      {"POST", "/nothing", "application/x-www-form-urlencoded", "a=" + std::string(100, 'x')},
      {"POST", "/", multipart,
       "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nvalue\r\n--b--\r\n"},
      {"POST", "/", multipart, "--b\r\n" + std::string(400, 'y')},
      {"POST", "/", "multipart/form-data", "no boundary"},
  };
  FcgiClient client = FcgiClient::tcp(fcgi_port);
  std::uint16_t id = 1;
  std::string statuses;
  for (const Exchange& e : exchanges) {
    SCOPED_TRACE(e.method + " " + e.target + " " + e.content_type);
    const Outcome http = over_http(http_port, e);
    EXPECT_EQ(over_fastcgi(client, id++, e), http);
    statuses += http.status + " ";
  }
  // The error pages and the body limits are among them.
  EXPECT_EQ(statuses, "200 200 405 200 404 405 405 413 405 413 500 ");
  EXPECT_EQ(access_records(fcgi_site.stdout_text()), access_records(http_site.stdout_text()))
      << fcgi_site.stdout_text();
  EXPECT_FALSE(contains(fcgi_site.stdout_text(), "http server Running on"));
}

std::string temp_socket_path(const Deployment& site) { return (site.dir() / "larch.sock").string(); }

TEST(FastcgiMode, ListensOnAUnixSocketInPlaceOfAStaleOne) {
  Deployment site("");
  const std::string path = temp_socket_path(site);
  write_file(site.dir() / "conf/app.conf", "EnableFcgi = true\nHTTPPort = 0\nHTTPAddr = " + path + "\n");
  {
    // A socket file that an ended process left.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
  }
  site.start();
  FcgiClient client = FcgiClient::unix_socket(path);
  ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("GET", "/fortnite"))));
  const FcgiAnswer answer = client.answer(1);
  EXPECT_EQ(answer.status_line(), "Status: 200 OK");
  EXPECT_TRUE(contains(answer.body(), R"(<p id="fort">nite</p>)"));
}

TEST(FastcgiMode, AFileThatIsNoSocketIsKeptAndTheProcessEnds) {
  Deployment site("");
  const std::string path = temp_socket_path(site);
  write_file(path, "data");
  write_file(site.dir() / "conf/app.conf", "EnableFcgi = true\nHTTPPort = 0\nHTTPAddr = " + path + "\n");
  site.start();
  EXPECT_EQ(site.wait_for_exit(), 0);
  EXPECT_TRUE(contains(site.stdout_text(),
                       "FastCGI:  listen unix " + path + ": bind: address already in use"))
      << site.stdout_text();
  EXPECT_EQ(read_file(path), "data");
}

std::string stdio_conf() { return "EnableFcgi = true\nEnableStdIo = true\nAccessLogs = true\n"; }

TEST(FastcgiMode, AcceptsOnAListeningSocketOnStandardInputUntilItIsShutDown) {
  Deployment site(stdio_conf());
  const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 16), 0);
  socklen_t size = sizeof address;
  ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
  Deployment::Launch launch;
  launch.standard_input = listening;
  site.start(launch);
  for (int round = 0; round < 2; ++round) {
    FcgiClient client = FcgiClient::tcp(ntohs(address.sin_port));
    ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("GET", "/"))));
    EXPECT_EQ(client.answer(1).status_line(), "Status: 200 OK");
  }
  // Shutting the socket down ends the accepting: serving ends, and so the process.
  ::shutdown(listening, SHUT_RDWR);
  EXPECT_EQ(site.wait_for_exit(), 0);
  ::close(listening);
}

TEST(FastcgiMode, ServesAConnectedStreamOnStandardInputAndOutputToItsEnd) {
  Deployment site(stdio_conf());
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Deployment::Launch launch;
  launch.standard_input = pair[1];
  launch.standard_output = pair[1];
  site.start(launch);
  ::close(pair[1]);
  FcgiClient client(pair[0]);
  ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("GET", "/fortnite")) +
                          fcgi_request(2, nginx_params("GET", "/nothing"))));
  EXPECT_EQ(client.answer(1).status_line(), "Status: 200 OK");
  EXPECT_EQ(client.answer(2).status_line(), "Status: 404 Not Found");
  // No console line broke into the records: they went to standard error.
  EXPECT_FALSE(client.other_record(std::chrono::milliseconds(100)));
  EXPECT_TRUE(contains(site.stderr_text(), R"("GET /fortnite HTTP/1.1 200 0")")) << site.stderr_text();
  client.shut_down_sending();
  EXPECT_TRUE(client.closed_within(std::chrono::seconds(5)));
  EXPECT_EQ(site.wait_for_exit(), 0);
}

TEST(FastcgiMode, RunsUnderSpawnFcgi) {
  const fs::path spawn_fcgi = "/usr/bin/spawn-fcgi";
  ASSERT_TRUE(fs::exists(spawn_fcgi))
      << "spawn-fcgi is not installed; scripts/install-deps.sh installs it";
  Deployment site(stdio_conf());
  const std::string path = temp_socket_path(site);
  Deployment::Launch launch;
  launch.program = spawn_fcgi;
  launch.arguments = {"-n", "-s", path, "--", LARCH_SITE_BINARY};
  site.start(launch);
  FcgiClient client = FcgiClient::unix_socket(path);
  ASSERT_TRUE(client.send(fcgi_request(1, nginx_params("GET", "/"))));
  const FcgiAnswer answer = client.answer(1);
  EXPECT_EQ(answer.status_line(), "Status: 200 OK") << site.stderr_text();
  EXPECT_TRUE(contains(answer.body(), "larch.dev"));
}

}  // namespace
}  // namespace larch::e2e
