#include "framework/staticfiles/static_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/http_time.h"
#include "framework/errors/default_pages.h"
#include "framework/staticfiles/content_sender.h"
#include "tests/media/inflate.h"
#include "tests/staticfiles/static_fixture.h"
#include "tests/support/captured_output.h"
#include "tests/support/run_sync.h"

namespace larch::staticfiles {
namespace {

using Fields = larch::testing::TestRequest::Fields;
using media::testing_support::Framing;
using media::testing_support::inflate_stream;

std::string sample(std::size_t size, char first = 'a') {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>(first + i % 26));
  return text;
}

struct Result {
  bool answered;
  bool started;
  int status;
  http::Header header;
  std::string body;
  std::size_t flushes;
  std::size_t max_held;

  std::string_view field(std::string_view name) const { return header.get(name); }
  bool has(std::string_view name) const { return header.has(name); }
};

constexpr std::int64_t site_time = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

class StaticFilesTest : public ::testing::Test {
 protected:
  StaticFilesTest() {
    errors::register_default_pages(pages_);
    tree_.write("static/css/site.css", site_css_);
    tree_.set_modified("static/css/site.css", site_time, 123456789);
    tree_.write("static/app.js", "var app;");
    tree_.write("static/img/logo.png", "\x89PNG\r\n\x1a\nrest of the picture");
    tree_.write("static/index.html", "<p>index</p>");
    tree_.write("conf/app.conf", "secret=1");
    tree_.write("staticx/a.css", "x");
    tree_.write("img/static/a.css", "x");
  }

  StaticFiles& files() {
    if (!files_) {
      files_.emplace(settings_, pages_, testing::media_types(), compression_,
                     [this](std::string_view message) { error_log_.emplace_back(message); });
    }
    return *files_;
  }

  Result request(std::string method, std::string target, Fields fields = {}) {
    testing::Exchange exchange(std::move(method), std::move(target), fields);
    bool answered = false;
    larch::testing::run_sync([&]() -> asio::awaitable<void> {
      answered = files().find(exchange.context);
      if (answered) co_await files().answer(exchange.context);
    }());
    return {answered,
            exchange.context.started(),
            exchange.status(),
            exchange.writer.header(),
            exchange.body(),
            exchange.writer.flushes,
            exchange.writer.max_held};
  }

  const std::string site_css_ = sample(500);
  settings::Settings settings_;
  errors::ErrorPages pages_;
  media::CompressionSettings compression_;
  testing::FileTree tree_;
  std::optional<StaticFiles> files_;
  std::vector<std::string> error_log_;
};

TEST_F(StaticFilesTest, QualifyingPathsAndTraversalAttempts) {
  struct Case {
    std::string method;
    std::string target;
    std::optional<std::string> body;  // nothing: the request is passed on
  };
  const std::vector<Case> cases = {
      {"GET", "/static/css/site.css", site_css_},
      {"GET", "/static//css/./site.css", site_css_},
      {"GET", "/static/css/site.css/", site_css_},
      {"GET", "/static/css%2Fsite.css", site_css_},
      {"GET", "/static/img/../css/site.css", site_css_},
      {"HEAD", "/static/app.js", ""},
      {"GET", "/staticx/a.css", std::nullopt},
      {"GET", "/img/static/a.css", std::nullopt},
      {"GET", "/static/none.css", std::nullopt},
      {"GET", "/", std::nullopt},
      {"GET", "/static/../conf/app.conf", std::nullopt},
      {"GET", "/static/%2e%2e/conf/app.conf", std::nullopt},
      {"GET", "/static/..%2F..%2Fconf/app.conf", std::nullopt},
      {"GET", "/static/../../../../etc/passwd", std::nullopt},
      {"GET", "/static/..%5c..%5cconf/app.conf", std::nullopt},
      {"GET", "/static/css/site.css%00.png", std::nullopt},
      {"POST", "/static/css/site.css", std::nullopt},
      {"DELETE", "/static/css/site.css", std::nullopt},
      {"get", "/static/css/site.css", std::nullopt},
  };
  for (const Case& c : cases) {
    const Result result = request(c.method, c.target);
    const std::string what = c.method + " " + c.target;
    if (!c.body) {
      EXPECT_FALSE(result.answered) << what;
      EXPECT_FALSE(result.started) << what;
      EXPECT_TRUE(result.header.empty()) << what;
      continue;
    }
    EXPECT_TRUE(result.answered) << what;
    EXPECT_TRUE(result.started) << what;
    EXPECT_EQ(result.status, 200) << what;
    EXPECT_EQ(result.body, *c.body) << what;
  }
}

TEST_F(StaticFilesTest, ASmallFileGetsItsFieldsAndNoOthers) {
  for (std::string method : {"GET", "HEAD"}) {
    const Result result = request(method, "/static/css/site.css");
    EXPECT_EQ(result.status, 200) << method;
    EXPECT_EQ(result.body, method == "GET" ? site_css_ : "") << method;
    EXPECT_EQ(result.field("Content-Type"), "text/css; charset=utf-8") << method;
    EXPECT_EQ(result.field("Content-Length"), "500") << method;
    EXPECT_EQ(result.field("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT") << method;
    EXPECT_EQ(result.field("Accept-Ranges"), "bytes") << method;
    for (std::string_view absent : {"Content-Encoding", "ETag", "Cache-Control", "Vary"}) {
      EXPECT_FALSE(result.has(absent)) << method << " " << absent;
    }
  }
  EXPECT_EQ(request("GET", "/static/app.js").field("Content-Type"), "application/javascript");
  EXPECT_EQ(request("GET", "/static/img/logo.png").field("Content-Type"), "image/png");
}

TEST_F(StaticFilesTest, ConditionalRequestsOnACachedFile) {
  const Result not_modified = request("GET", "/static/css/site.css",
                                      {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}});
  EXPECT_EQ(not_modified.status, 304);
  EXPECT_EQ(not_modified.body, "");
  EXPECT_FALSE(not_modified.has("Content-Length"));
  const Result failed = request("GET", "/static/css/site.css", {{"If-Match", "\"v1\""}});
  EXPECT_EQ(failed.status, 412);
  EXPECT_FALSE(failed.has("Content-Length"));
}

TEST_F(StaticFilesTest, FaviconAndRobotsComeFromTheWorkingDirectoryFirst) {
  struct Case {
    bool in_working_directory;
    bool in_static;
    std::optional<std::string> body;
  };
  for (const Case& c : {Case{true, true, "here"}, Case{false, true, "static"},
                        Case{true, false, "here"}, Case{false, false, std::nullopt}}) {
    testing::FileTree tree;
    if (c.in_working_directory) tree.write("favicon.ico", "here");
    if (c.in_static) tree.write("static/favicon.ico", "static");
    files_.reset();
    const Result result = request("GET", "/favicon.ico");
    if (!c.body) {
      EXPECT_FALSE(result.answered);
      continue;
    }
    EXPECT_EQ(result.body, *c.body);
    EXPECT_EQ(result.field("Content-Type"), "image/x-icon");
  }
  tree_.write("robots.txt", "User-agent: *");
  EXPECT_EQ(request("GET", "/robots.txt").field("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(request("GET", "/static/../robots.txt").body, "User-agent: *");
}

TEST_F(StaticFilesTest, EveryMappingEntryServesItsOwnDirectory) {
  settings_.WebConfig.StaticDir["/img"] = "public/img";
  tree_.write("public/img/a.png", "picture");
  tree_.write("public/img/favicon.ico", "icon");
  EXPECT_EQ(request("GET", "/img/a.png").body, "picture");
  EXPECT_EQ(request("GET", "/favicon.ico").body, "icon");
  EXPECT_EQ(request("GET", "/static/css/site.css").body, site_css_);
}

TEST_F(StaticFilesTest, DirectoriesWithoutListings) {
  tree_.write("static/docs/readme.txt", "read me");
  tree_.make_directory("static/odd/index.html");
  struct Case {
    std::string target;
    int status;
    std::string body_start;
  };
  for (const Case& c :
       {Case{"/static", 403, "\n<!DOCTYPE html>"}, Case{"/static/", 200, "<p>index</p>"},
        Case{"/static/docs/", 403, "\n<!DOCTYPE html>"},
        Case{"/static/docs", 403, "\n<!DOCTYPE html>"},
        Case{"/static/odd/", 403, "\n<!DOCTYPE html>"}}) {
    const Result result = request("GET", c.target);
    EXPECT_TRUE(result.answered) << c.target;
    EXPECT_EQ(result.status, c.status) << c.target;
    EXPECT_TRUE(result.body.starts_with(c.body_start)) << c.target << ": " << result.body;
    if (c.status == 403) {
      EXPECT_NE(result.body.find("<title>Forbidden</title>"), std::string::npos) << c.target;
    }
  }
  EXPECT_EQ(request("GET", "/static/").field("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(StaticFilesTest, DirectoryListingsRedirectToTheSlashFormThenList) {
  settings_.WebConfig.DirectoryIndex = true;
  tree_.write("static/docs/b.txt", "b");
  tree_.write("static/docs/a <&>.txt", "a");
  tree_.make_directory("static/docs/sub");

  const Result redirect = request("GET", "/static");
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.field("Location"), "/static/");
  EXPECT_EQ(redirect.field("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(redirect.body, "<a href=\"/static/\">Found</a>.\n\n");
  const Result head = request("HEAD", "/static/docs?x=1&y=2");
  EXPECT_EQ(head.status, 302);
  EXPECT_EQ(head.field("Location"), "/static/docs/?x=1&y=2");
  EXPECT_EQ(head.body, "");

  const Result listing = request("GET", "/static/docs/");
  EXPECT_EQ(listing.status, 200);
  EXPECT_EQ(listing.field("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(listing.has("Last-Modified"));
  EXPECT_EQ(listing.body,
            "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
            "<a href=\"a%20%3C&%3E.txt\">a &lt;&amp;&gt;.txt</a>\n"
            "<a href=\"b.txt\">b.txt</a>\n"
            "<a href=\"sub/\">sub/</a>\n"
            "</pre>\n");
  EXPECT_EQ(request("GET", "/static/").body, "<p>index</p>");
  EXPECT_EQ(request("GET", "/static/docs/",
                    {{"If-Modified-Since", core::http_time(std::chrono::floor<std::chrono::seconds>(
                                                               std::chrono::system_clock::now()) +
                                                           std::chrono::hours(1))}})
                .status,
            304);
}

TEST_F(StaticFilesTest, TheSizeLimitDecidesBetweenCachedAndDirectServing) {
  settings_.WebConfig.StaticCacheFileSize = 100;
  tree_.write("static/limit.txt", sample(100));
  tree_.write("static/over.txt", sample(101));
  ASSERT_EQ(request("GET", "/static/limit.txt").body, sample(100));
  ASSERT_EQ(request("GET", "/static/over.txt").body, sample(101));
  EXPECT_EQ(files().cache().size(), 1u);

  // Same size, same time: only a file that is opened again shows new bytes.
  tree_.rewrite_keeping_time("static/limit.txt", sample(100, 'A'));
  tree_.rewrite_keeping_time("static/over.txt", sample(101, 'A'));
  EXPECT_EQ(request("GET", "/static/limit.txt").body, sample(100));
  EXPECT_EQ(request("GET", "/static/over.txt").body, sample(101, 'A'));
}

TEST_F(StaticFilesTest, AChangedFileIsReadAgainOnTheNextRequest) {
  ASSERT_EQ(request("GET", "/static/css/site.css").body, site_css_);
  tree_.write("static/css/site.css", sample(500, 'A'));
  tree_.set_modified("static/css/site.css", site_time + 60);
  EXPECT_EQ(request("GET", "/static/css/site.css").body, sample(500, 'A'));
  tree_.write("static/css/site.css", sample(400, 'B'));
  tree_.set_modified("static/css/site.css", site_time + 60);
  const Result resized = request("GET", "/static/css/site.css");
  EXPECT_EQ(resized.body, sample(400, 'B'));
  EXPECT_EQ(resized.field("Content-Length"), "400");
  EXPECT_EQ(files().cache().size(), 1u);
}

TEST_F(StaticFilesTest, ACacheOfNoEntriesHoldsOne) {
  settings_.WebConfig.StaticCacheFileNum = 0;
  request("GET", "/static/css/site.css");
  request("GET", "/static/app.js");
  EXPECT_EQ(files().cache().size(), 1u);
  tree_.rewrite_keeping_time("static/css/site.css", sample(500, 'A'));
  EXPECT_EQ(request("GET", "/static/css/site.css").body, sample(500, 'A'));
}

TEST_F(StaticFilesTest, ASmallFileThatCannotBeReadGetsAPlainNotFound) {
  ASSERT_EQ(::mkfifo("static/pipe.css", 0644), 0);
  for (std::string mode : {"prod", "dev"}) {
    settings_.RunMode = mode;
    files_.reset();
    larch::testing::CapturedOutput console;
    const Result result = request("GET", "/static/pipe.css");
    const std::string log = console.text();
    EXPECT_EQ(result.status, 404) << mode;
    EXPECT_EQ(result.body, "404 page not found\n") << mode;
    EXPECT_EQ(result.field("Content-Type"), "text/plain; charset=utf-8") << mode;
    EXPECT_EQ(result.field("X-Content-Type-Options"), "nosniff") << mode;
    EXPECT_FALSE(result.has("Content-Length")) << mode;
    EXPECT_EQ(files().cache().size(), 0u) << mode;
    const bool warned =
        log.find("[W]\x1b[0m  Can't compress the file: static/pipe.css ") != std::string::npos;
    EXPECT_EQ(warned, mode == "dev") << log;
  }
}

TEST_F(StaticFilesTest, CompressionOfListedExtensions) {
  settings_.EnableGzip = true;
  tree_.write("static/css/SITE.CSS", site_css_);
  tree_.write("static/empty.css", "");
  struct Case {
    std::string method;
    std::string target;
    std::string_view accept_encoding;
    std::string_view encoding;  // empty: sent as it is
    std::string content;
  };
  const std::vector<Case> cases = {
      {"GET", "/static/css/site.css", "gzip", "gzip", site_css_},
      {"GET", "/static/css/site.css", "deflate", "deflate", site_css_},
      {"GET", "/static/css/site.css", "", "", site_css_},
      {"HEAD", "/static/css/site.css", "gzip", "", ""},
      {"GET", "/static/css/SITE.CSS", "gzip", "gzip", site_css_},
      {"GET", "/static/app.js", "br;q=1.0, gzip;q=0.8", "gzip", "var app;"},
      {"GET", "/static/img/logo.png", "gzip", "", "\x89PNG\r\n\x1a\nrest of the picture"},
      {"GET", "/static/empty.css", "gzip", "gzip", ""},
  };
  for (const Case& c : cases) {
    const std::string what = c.method + " " + c.target + " " + std::string(c.accept_encoding);
    const Result result =
        c.accept_encoding.empty()
            ? request(c.method, c.target)
            : request(c.method, c.target, {{"Accept-Encoding", c.accept_encoding}});
    EXPECT_EQ(result.status, 200) << what;
    EXPECT_EQ(result.field("Content-Encoding"), c.encoding) << what;
    if (c.encoding.empty()) {
      EXPECT_EQ(result.body, c.content) << what;
      EXPECT_TRUE(result.has("Content-Length")) << what;
      continue;
    }
    EXPECT_FALSE(result.has("Content-Length")) << what;
    EXPECT_EQ(result.field("Content-Type"), request("GET", c.target).field("Content-Type"));
    EXPECT_EQ(inflate_stream(result.body, c.encoding == "gzip" ? Framing::gzip : Framing::zlib),
              c.content)
        << what;
  }
}

TEST_F(StaticFilesTest, EachEncodingOfAFileIsItsOwnEntry) {
  settings_.EnableGzip = true;
  for (std::string_view accept : {"gzip", "deflate", "identity", "gzip"}) {
    request("GET", "/static/css/site.css", {{"Accept-Encoding", accept}});
  }
  EXPECT_EQ(files().cache().size(), 3u);
}

TEST_F(StaticFilesTest, RangesOfACompressedFileCountCompressedBytes) {
  settings_.EnableGzip = true;
  const Result whole = request("GET", "/static/css/site.css", {{"Accept-Encoding", "gzip"}});
  const Result part =
      request("GET", "/static/css/site.css", {{"Accept-Encoding", "gzip"}, {"Range", "bytes=0-9"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, whole.body.substr(0, 10));
  EXPECT_EQ(part.field("Content-Range"), "bytes 0-9/" + std::to_string(whole.body.size()));
  EXPECT_EQ(part.field("Content-Length"), "10");
}

TEST_F(StaticFilesTest, CompressionNeedsTheSwitch) {
  const Result result = request("GET", "/static/css/site.css", {{"Accept-Encoding", "gzip"}});
  EXPECT_FALSE(result.has("Content-Encoding"));
  EXPECT_EQ(result.body, site_css_);
}

TEST_F(StaticFilesTest, LargeFilesAreStreamedFromDiskAndNeverCompressed) {
  settings_.WebConfig.StaticCacheFileSize = 1000;
  settings_.EnableGzip = true;
  settings_.WebConfig.StaticExtensionsToGzip.push_back(".bin");
  const std::string big = sample(300 * 1024);
  tree_.write("static/big.bin", big);
  const Result result = request("GET", "/static/big.bin", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, big);
  EXPECT_EQ(result.field("Content-Length"), std::to_string(big.size()));
  EXPECT_FALSE(result.has("Content-Encoding"));
  EXPECT_TRUE(result.has("Last-Modified"));
  EXPECT_GE(result.flushes, 4u);
  EXPECT_LE(result.max_held, send_piece_bytes);
  EXPECT_EQ(files().cache().size(), 0u);
}

TEST_F(StaticFilesTest, ACachedFileOfSeveralPiecesIsStreamedWithoutHoldingTheCache) {
  const std::string large = sample(100 * 1024);
  tree_.write("static/large.txt", large);
  ASSERT_EQ(request("GET", "/static/css/site.css").body, site_css_);
  tree_.rewrite_keeping_time("static/css/site.css", sample(500, 'A'));
  tree_.set_modified("static/css/site.css", site_time + 1);

  // While the large answer waits for its client, another thread fills.
  std::future<std::string> other;
  bool filled_meanwhile = false;
  testing::Exchange exchange("GET", "/static/large.txt");
  exchange.writer.on_flush = [&] {
    if (other.valid()) return;
    other =
        std::async(std::launch::async, [&] { return request("GET", "/static/css/site.css").body; });
    filled_meanwhile = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  };
  ASSERT_TRUE(files().find(exchange.context));
  larch::testing::run_sync(
      [&]() -> asio::awaitable<void> { co_await files().answer(exchange.context); }());
  EXPECT_TRUE(filled_meanwhile);
  EXPECT_EQ(other.get(), sample(500, 'A'));
  EXPECT_EQ(exchange.body(), large);
  EXPECT_GE(exchange.writer.flushes, 2u);
  EXPECT_LE(exchange.writer.max_held, send_piece_bytes);
}

TEST_F(StaticFilesTest, DirectServingRefusesDotDotAndRedirectsIndexFiles) {
  settings_.WebConfig.StaticCacheFileSize = 10;
  tree_.write("static/docs/index.html", "<p>a large index page</p>");
  tree_.write("static/docs/big.txt", sample(20));
  tree_.write("static/small/index.html", "<p>x</p>");
  tree_.write("static/small/tiny.txt", "tiny");
  struct Case {
    std::string target;
    int status;
    std::string body;
    std::string_view location;
  };
  const std::vector<Case> cases = {
      {"/static/docs/../docs/big.txt", 400, "invalid URL path\n", ""},
      {"/static/small/../small/tiny.txt", 200, "tiny", ""},
      {"/static/docs/index.html", 301, "", "./"},
      {"/static/docs/index.html?a=1", 301, "", "./?a=1"},
      {"/static/small/index.html", 200, "<p>x</p>", ""},
      {"/static/docs/", 200, "<p>a large index page</p>", ""},
  };
  for (const Case& c : cases) {
    const Result result = request("GET", c.target);
    EXPECT_EQ(result.status, c.status) << c.target;
    EXPECT_EQ(result.body, c.body) << c.target;
    EXPECT_EQ(result.field("Location"), c.location) << c.target;
  }
}

}  // namespace
}  // namespace larch::staticfiles
