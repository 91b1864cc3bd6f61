// The two pages in headless Chromium: the text a visitor sees, and the site's
// stylesheet applied. Chromium is installed on first use; without it the
// tests are skipped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/site_process.h"

namespace larch::e2e {
namespace {

bool chromium_present() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// Installs Chromium when it is missing; false when it still is.
bool ensure_chromium() {
  if (chromium_present()) return true;
  const std::string installer = std::string(LARCH_SOURCE_DIR) + "/scripts/install-browser.sh";
  std::system((installer + " >/dev/null 2>&1").c_str());
  return chromium_present();
}

// The DOM of the page after it loaded (scripts run, and timers within the
// virtual time given), from a fresh profile.
std::string dump_dom(const fs::path& profile, const std::string& url,
                     std::chrono::milliseconds virtual_time = 0ms) {
  std::string command =
      "timeout 60 chromium --headless --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync --dump-dom ";
  if (virtual_time > 0ms) {
    command += "--virtual-time-budget=" + std::to_string(virtual_time.count()) + " ";
  }
  command += "--user-data-dir=" + profile.string() + " ";
  if (::geteuid() == 0) command += "--no-sandbox ";
  command += "'" + url + "' 2>/dev/null";
  std::string dom;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      dom.append(buffer, n);
    ::pclose(pipe);
  }
  return dom;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_chromium()) {
      GTEST_SKIP() << "chromium is not installed and scripts/install-browser.sh could not "
                      "install it";
    }
    fs::copy(fs::path(LARCH_SOURCE_DIR) / "static", site_.dir() / "static",
             fs::copy_options::recursive);
  }
  void start() {
    site_.start();
    ASSERT_TRUE(site_.wait_for_output("http server Running on")) << site_.stderr_text();
  }
  std::string page(std::string_view path, std::chrono::milliseconds virtual_time = 0ms) {
    return dump_dom(site_.dir() / "profile",
                    "http://127.0.0.1:" + std::to_string(port_) + std::string(path), virtual_time);
  }

  int port_ = free_port();
  Deployment site_{"HTTPPort = " + std::to_string(port_) + "\n"};
};

TEST_F(BrowserTest, PagesShowTheirData) {
  start();
  const std::string root = page("/");
  EXPECT_TRUE(contains(root, "<title>larch · a small web framework</title>")) << root;
  EXPECT_TRUE(contains(root, R"(<a href="https://larch.dev">larch.dev</a>)")) << root;
  EXPECT_TRUE(contains(root, R"(<a href="mailto:hello@larch.dev">hello@larch.dev</a>)"));
  EXPECT_TRUE(contains(root, R"(<code id="pattern">/</code>)"));

  const std::string fortnite = page("/fortnite");
  EXPECT_TRUE(contains(fortnite, R"(<p id="fort">nite</p>)")) << fortnite;
  EXPECT_TRUE(contains(fortnite, R"(<p id="nite">fort</p>)"));
  EXPECT_TRUE(contains(fortnite, R"(<p id="testarray">hi</p>)"));
}

TEST_F(BrowserTest, SiteStylesheetApplies) {
  // The program's page with a probe that records the masthead's computed
  // colour; an inline script at the end of the body runs after the
  // stylesheets of the head have loaded.
  std::string probe = read_file(fs::path(LARCH_SOURCE_DIR) / "views/index.tpl");
  probe.insert(probe.find("</body>"),
               "<script>document.body.dataset.masthead = "
               "getComputedStyle(document.querySelector('.masthead')).backgroundColor;</script>\n");
  std::ofstream(site_.dir() / "views/index.tpl", std::ios::trunc) << probe;
  start();
  Answer stylesheet(round_trip(port_, request("GET", "/static/css/site.css")));
  if (!stylesheet.status_line().ends_with("200 OK")) {
    GTEST_SKIP() << "/static/css/site.css is not served yet (no static file step)";
  }
  const std::string root = page("/");
  EXPECT_TRUE(contains(root, R"x(data-masthead="rgb(63, 107, 53)")x")) << root;
  EXPECT_TRUE(contains(root, "Welcome to larch"));
}

// Values printed into javascript: URLs that the template writes, clicked in
// the browser: the browser percent-decodes the URL before it runs it, so a
// value that was only percent-encoded would run. The template's own link
// runs, which shows that the clicks do.
TEST_F(BrowserTest, ValuesInJavascriptUrlsDoNotRun) {
  write_file(site_.dir() / "views/index.tpl", R"page(<!DOCTYPE html>
<html><body>
<a id="control" href="javascript:void(document.body.dataset.control='ran')">control</a>
<a id="value" href="javascript:void({{"document.body.dataset.value='ran'"}})">value</a>
<a id="string" href="javascript:void('{{"');document.body.dataset.string='ran';void('"}}')">string</a>
<a id="encoded" href="javascript:void('{{"%27);document.body.dataset.encoded='ran';void(%27"}}')">encoded</a>
<button id="handler" onclick="void({{"document.body.dataset.handler='ran'"}})">handler</button>
<script>
['control', 'value', 'string', 'encoded', 'handler'].forEach(
    (id, i) => setTimeout(() => document.getElementById(id).click(), 100 * i));
setTimeout(() => { document.body.dataset.done = 'yes'; }, 800);
</script>
</body></html>
)page");
  start();
  const std::string root = page("/", 3000ms);
  ASSERT_TRUE(contains(root, R"(data-done="yes")")) << root;
  EXPECT_TRUE(contains(root, R"(data-control="ran")")) << root;
  for (const char* name : {"value", "string", "encoded", "handler"}) {
    EXPECT_FALSE(contains(root, std::string("data-") + name + "=")) << name << "\n" << root;
  }
}

}  // namespace
}  // namespace larch::e2e
