// The configuration file as the real executable finds, applies and rejects it.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>
#include <string>

#include "tests/e2e/site_process.h"
#include "tests/support/temp_dir.h"

namespace larch::e2e {
namespace {

constexpr const char* run_mode_variable = "LARCH_RUNMODE";

std::string running_line(int port) {
  return "http server Running on http://:" + std::to_string(port);
}

using larch::testing::TempDir;

// True when a listener could take the port on every address right now.
bool port_is_free(int port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(static_cast<std::uint16_t>(port));
  address.sin6_addr = in6addr_any;
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(fd, 1) == 0;
  ::close(fd);
  return free;
}

Deployment::Launch without_run_mode() {
  Deployment::Launch launch;
  launch.environment = {{run_mode_variable, std::nullopt}};
  return launch;
}

TEST(ConfigFileFailureTest, StopsStartUpWithStatus2AndTheExactReport) {
  struct Case {
    std::string name;
    std::string conf;
    // Standard error up to the call stack; "{dir}" stands for the deployment.
    std::string report;
    // The error of the early read's debug line; empty when it parses.
    std::string early_error;
  };
  const std::string decoding =
      "1 error(s) decoding:\n\n"
      "* 'Listen.HTTPPort' expected type 'int', got unconvertible type 'string', value: '9090'";
  const std::string unknown_output =
      "logs: unknown adaptername \"nosuch\" (forgotten Register?)";
  const Case cases[] = {
      {"line without equals sign", "AppName = demo\n  Bad Line  \n",
       "panic: read the content error: \"Bad Line\", should key = val\n",
       "read the content error: \"Bad Line\", should key = val"},
      {"field of another type in a group section", "[listen]\nHTTPPort = 9090\n",
       "Decoding the configuration file onto the settings failed. And if you are working on "
       "v1.x config file, please ignore this, err: " +
           decoding + "\npanic: " + decoding + "\n",
       ""},
      {"unknown log output", "LogOutputs = nosuch,{}\n",
       "nosuch with the config \"{}\" got err:" + unknown_output + "\npanic: " + unknown_output +
           "\n",
       ""},
      {"include of a missing file", "include Other.conf\n",
       "panic: open {dir}/conf/other.conf: no such file or directory\n",
       "open conf/other.conf: no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deployment site(c.conf);
    site.start(without_run_mode());
    EXPECT_EQ(site.wait_for_exit(), 2);
    std::string report = c.report;
    if (const auto at = report.find("{dir}"); at != std::string::npos) {
      report.replace(at, 5, site.dir().string());
    }
    const std::string err = site.stderr_text();
    EXPECT_EQ(err.substr(0, report.size()), report);
    EXPECT_GT(err.size(), report.size()) << "no call stack after the report";

    const std::string out = site.stdout_text();
    EXPECT_FALSE(contains(out, "http server Running")) << out;
    const std::string debug = "init global config instance failed. If you do not use this, just "
                              "ignore it.  " + c.early_error + "\n";
    if (c.early_error.empty()) {
      EXPECT_FALSE(contains(out, "init global config instance failed.")) << out;
    } else {
      EXPECT_TRUE(contains(out, debug)) << out;
    }
  }
}

TEST(ConfigFileTest, AppliesAFileWithMarkCommentsLineEndsSubstitutionAndGroupSection) {
  const int port = free_port();
  Deployment site(
      "\xEF\xBB\xBF# HTTPPort = 1\r\n"
      "; HTTPPort = 2\r\n"
      "httpport = 3\r\n"
      "HTTPPort = ${LARCH_E2E_PORT||4}\r\n"
      "HTTPAddr = 0.0.0.0\r\n"
      "[listen]\r\n"
      "HTTPAddr = 127.0.0.1\r\n");
  Deployment::Launch launch = without_run_mode();
  launch.environment.emplace_back("LARCH_E2E_PORT", std::to_string(port));
  site.start(launch);
  const std::string line = "http server Running on http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(site.wait_for_output(line)) << site.stdout_text() << site.stderr_text();
  EXPECT_EQ(Answer(round_trip(port, request("GET", "/nope"))).status_line(),
            "HTTP/1.1 404 Not Found");
  EXPECT_EQ(site.stderr_text(), "");
}

// The start directory is the directory part of argument 0, links unresolved:
// a file beside the program is found only when it was started by a path.
TEST(ConfigFileTest, AFileBesideTheProgramIsFoundThroughTheStartPath) {
  enum class Form { Copy, Link, BareName };
  struct Case {
    std::string name;
    Form form;
    bool found;
  };
  const Case cases[] = {
      {"copy started by its absolute path", Form::Copy, true},
      {"link started by its absolute path", Form::Link, true},
      {"copy started by bare name", Form::BareName, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = free_port();
    Deployment site("HTTPPort = " + std::to_string(port) + "\n");
    const fs::path program = site.dir() / "larch-site";
    if (c.form == Form::Link) {
      fs::create_symlink(LARCH_SITE_BINARY, program);
    } else {
      fs::copy_file(LARCH_SITE_BINARY, program);
    }
    const TempDir elsewhere;
    Deployment::Launch launch = without_run_mode();
    launch.program = program;
    launch.working_directory = elsewhere.path();
    if (c.form == Form::BareName) launch.start_path = "larch-site";
    site.start(launch);

    ASSERT_TRUE(site.wait_for_output("http server Running on"))
        << site.stdout_text() << site.stderr_text();
    const std::string out = site.stdout_text();
    if (c.found) {
      EXPECT_TRUE(contains(out, running_line(port))) << out;
      EXPECT_EQ(Answer(round_trip(port, request("GET", "/nope"))).status_line(),
                "HTTP/1.1 404 Not Found");
    } else {
      EXPECT_TRUE(contains(out, running_line(8080))) << out;
    }
    EXPECT_EQ(site.stderr_text(), "");
  }
}

TEST(ConfigFileTest, RunModeVariableNamesTheFileAndSetsTheRunMode) {
  struct Case {
    std::string name;
    std::optional<std::string> run_mode;
    bool dev_file;
    std::optional<std::string> server;
  };
  const Case cases[] = {
      {"variable set", "dev", true, "larch/1.0.0"},
      {"variable empty", "", false, std::nullopt},
      {"variable unset", std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int prod_port = free_port();
    const int dev_port = free_port();
    Deployment site("HTTPPort = " + std::to_string(prod_port) + "\n");
    std::ofstream(site.dir() / "conf" / "dev.app.conf")
        << "HTTPPort = " << dev_port << "\n";
    Deployment::Launch launch;
    launch.environment = {{run_mode_variable, c.run_mode}};
    site.start(launch);
    const int port = c.dev_file ? dev_port : prod_port;
    ASSERT_TRUE(site.wait_for_output(running_line(port)))
        << site.stdout_text() << site.stderr_text();
    Answer answer(round_trip(port, request("GET", "/nope")));
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(answer.field("Server"), c.server);
  }
}

TEST(ConfigFileTest, RunModeVariableWithoutItsFileKeepsProdAndTheDefaults) {
  if (!port_is_free(8080)) GTEST_SKIP() << "the default port 8080 is taken on this host";
  const int port = free_port();
  Deployment site("HTTPPort = " + std::to_string(port) + "\nRunMode = dev\n");
  Deployment::Launch launch;
  launch.environment = {{run_mode_variable, "dev"}};
  site.start(launch);
  ASSERT_TRUE(site.wait_for_output(running_line(8080)))
      << site.stdout_text() << site.stderr_text();
  Answer answer(round_trip(8080, request("GET", "/nope")));
  EXPECT_EQ(answer.status_line(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(answer.field("Server"), std::nullopt);
  EXPECT_EQ(site.stderr_text(), "");
}

TEST(ConfigFileTest, WithoutAFileTheFirstConsoleLineIsTheEarlyReadsDebugLine) {
  Deployment site("");
  fs::remove(site.dir() / "conf" / "app.conf");
  site.start(without_run_mode());
  ASSERT_TRUE(site.wait_for_output("http server Running on"))
      << site.stdout_text() << site.stderr_text();
  const std::string out = site.stdout_text();
  const std::string first = out.substr(0, out.find('\n') + 1);
  static const std::regex debug_line(
      "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} "
      "\x1b\\[1;44m\\[D\\]\x1b\\[0m  init global config instance failed\\. If you do not use "
      "this, just ignore it\\.  open conf/app\\.conf: no such file or directory\n");
  EXPECT_TRUE(std::regex_match(first, debug_line)) << first;
  EXPECT_TRUE(contains(out, running_line(8080))) << out;
  EXPECT_EQ(site.stderr_text(), "");
}

}  // namespace
}  // namespace larch::e2e
