// Start-up and the end of the process, with the real executable.

#include <gtest/gtest.h>

#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

std::string port_conf(int port) { return "HTTPPort = " + std::to_string(port) + "\n"; }

TEST(StartupTest, ListensOnTheConfiguredPortAfterItsLine) {
  const int port = free_port();
  Deployment site(port_conf(port));
  site.start();
  const std::string line = "http server Running on http://:" + std::to_string(port);
  ASSERT_TRUE(site.wait_for_output(line)) << site.stdout_text() << site.stderr_text();
  Answer answer(round_trip(port, request("GET", "/")));
  EXPECT_EQ(answer.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(site.stderr_text(), "");
}

TEST(StartupTest, ATakenPortEndsTheProcessWithStatus0AfterTheCriticalLine) {
  const int port = free_port();
  const int blocker = occupy(port);
  ASSERT_GE(blocker, 0);

  Deployment site(port_conf(port));
  site.start();
  EXPECT_EQ(site.wait_for_exit(), 0);
  ::close(blocker);
  const std::string out = site.stdout_text();
  const std::string info = "http server Running on http://:" + std::to_string(port);
  const std::string critical = "ListenAndServe:  listen tcp :" + std::to_string(port) +
                               ": bind: address already in use\n";
  EXPECT_NE(out.find(info), std::string::npos) << out;
  EXPECT_NE(out.find(critical), std::string::npos) << out;
  EXPECT_LT(out.find(info), out.find(critical));
  EXPECT_NE(out.find("[C]"), std::string::npos);
}

TEST(StartupTest, ForgeryProtectionWithoutAKeyStopsStartUp) {
  Deployment site(port_conf(free_port()) + "EnableXSRF = true\n");
  site.start();
  EXPECT_EQ(site.wait_for_exit(), 2);
  const std::string err = site.stderr_text();
  EXPECT_TRUE(err.starts_with("panic: EnableXSRF is on but XSRFKey is empty")) << err;
  EXPECT_EQ(site.stdout_text().find("Running on"), std::string::npos);
  EXPECT_EQ(site.stdout_text().find("EnableXSRF"), std::string::npos);
}

TEST(StartupTest, AConfigurationFileThatCannotBeReadStopsStartUpWithStatus2) {
  Deployment site("");
  fs::remove(site.dir() / "conf" / "app.conf");
  fs::create_directory(site.dir() / "conf" / "app.conf");
  site.start();
  EXPECT_EQ(site.wait_for_exit(), 2);
  EXPECT_TRUE(site.stderr_text().starts_with("panic: ")) << site.stderr_text();
  EXPECT_EQ(site.stdout_text().find("Running on"), std::string::npos);
}

TEST(StartupTest, ATemplateThatCannotBeParsedStopsStartUpBeforeListening) {
  Deployment site(port_conf(free_port()));
  std::ofstream(site.dir() / "views" / "broken.tpl") << "{{ .Website ";
  site.start();
  EXPECT_EQ(site.wait_for_exit(), 2);
  EXPECT_TRUE(site.stderr_text().starts_with("panic: ")) << site.stderr_text();
  EXPECT_EQ(site.stdout_text().find("Running on"), std::string::npos) << site.stdout_text();
}

TEST(StartupTest, SigtermEndsTheServingProcessAtOnce) {
  const int port = free_port();
  Deployment site(port_conf(port));
  site.start();
  ASSERT_TRUE(site.wait_for_output("http server Running on"));
  const std::string before = site.stdout_text();
  site.signal(SIGTERM);
  EXPECT_EQ(site.wait_for_exit(), -SIGTERM);
  EXPECT_EQ(site.stdout_text(), before);
}

TEST(StartupTest, WithNoListenerTheProcessWaitsForEver) {
  Deployment site("EnableHTTP = false\n");
  site.start();
  EXPECT_EQ(site.wait_for_exit(500ms), std::nullopt);
  EXPECT_EQ(site.stdout_text().find("Running on"), std::string::npos);
}

TEST(StartupTest, AMissingCertificateFileEndsTheProcessAfterTheHttpsLines) {
  const int port = free_port();
  const int https_port = free_port();
  Deployment site(port_conf(port) +
                  "EnableHTTPS = true\nHTTPSPort = " + std::to_string(https_port) +
                  "\nHTTPSCertFile = conf/none.crt\nHTTPSKeyFile = conf/none.key\n");
  site.start();
  EXPECT_EQ(site.wait_for_exit(), 0);
  const std::string out = site.stdout_text();
  const std::size_t http_line = out.find("http server Running on http://:" + std::to_string(port));
  const std::size_t https_line =
      out.find("https server Running on https://:" + std::to_string(https_port));
  const std::size_t critical =
      out.find("ListenAndServeTLS:  open conf/none.crt: no such file or directory\n");
  ASSERT_NE(http_line, std::string::npos) << out;
  ASSERT_NE(https_line, std::string::npos) << out;
  ASSERT_NE(critical, std::string::npos) << out;
  EXPECT_LT(http_line, https_line);
  EXPECT_LT(https_line, critical);
  EXPECT_NE(out.find("[C]", https_line), std::string::npos);
}

TEST(StartupTest, AnHttpsPortOfZeroConflictsWithHttpWhichServesOn) {
  const int port = free_port();
  Deployment site(port_conf(port) + "EnableHTTPS = true\nHTTPSPort = 0\n");
  site.start();
  ASSERT_TRUE(site.wait_for_output(
      "Start https server error, conflict with http. Please reset https port"));
  EXPECT_EQ(site.wait_for_exit(200ms), std::nullopt);
  EXPECT_EQ(Answer(round_trip(port, request("GET", "/"))).status_line(), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace larch::e2e
