// Static files over the real server: the bytes, the header fields on the
// wire, conditional and range requests, directories, paths that try to
// leave the mapped directories, and compression.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tests/e2e/site_process.h"
#include "tests/media/inflate.h"

namespace larch::e2e {
namespace {

// The modification time in the IMF-fixdate form.
std::string http_date(const fs::path& file) {
  struct stat status {};
  ::stat(file.c_str(), &status);
  std::tm utc{};
  ::gmtime_r(&status.st_mtime, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// Text that compresses to several kilobytes: digits of a running product.
std::string varied_text(std::size_t size) {
  std::string text;
  std::uint64_t state = 88172645463325252ull;
  while (text.size() < size) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    text += std::to_string(state % 1000003) + (state % 7 == 0 ? "\n" : " ");
  }
  text.resize(size);
  return text;
}

// The body without chunked transfer coding, when the answer uses it.
std::string unframed_body(const Answer& answer) {
  if (answer.field("Transfer-Encoding") != "chunked") return answer.body;
  std::string body;
  std::size_t at = 0;
  for (;;) {
    const std::size_t line_end = answer.body.find("\r\n", at);
    if (line_end == std::string::npos) return "<bad chunk framing>";
    const std::size_t size = std::stoul(answer.body.substr(at, line_end - at), nullptr, 16);
    if (size == 0) return body;
    body += answer.body.substr(line_end + 2, size);
    at = line_end + 2 + size + 2;
  }
}

// A deployment with the program's static folder, a robots.txt in the
// working directory and one in static; tests add files before start().
class StaticTest : public ::testing::Test {
 protected:
  explicit StaticTest(std::string_view extra_conf = "")
      : site_("HTTPPort = " + std::to_string(port_) + "\n# conf-marker-61d4\n" +
              std::string(extra_conf)) {
    fs::copy(fs::path(LARCH_SOURCE_DIR) / "static", site_.dir() / "static",
             fs::copy_options::recursive);
    write_file(site_.dir() / "robots.txt", "User-agent: *\nDisallow: /working\n");
    write_file(static_dir() / "robots.txt", "User-agent: *\nDisallow: /static\n");
  }
  void start() {
    site_.start();
    ASSERT_TRUE(site_.wait_for_output("http server Running on"))
        << site_.stdout_text() << site_.stderr_text();
  }
  Answer ask(std::string_view method, std::string_view target, std::string_view fields = "") {
    return Answer(round_trip(port_, request(method, target, fields)));
  }
  fs::path static_dir() const { return site_.dir() / "static"; }
  fs::path css() const { return static_dir() / "css" / "site.css"; }

  int port_ = free_port();
  Deployment site_;
};

TEST_F(StaticTest, FileAnswerCarriesTypeLengthDateAndTheFileBytes) {
  start();
  const std::string file = read_file(css());
  ASSERT_FALSE(file.empty());
  Answer get = ask("GET", "/static/css/site.css");
  EXPECT_EQ(get.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(get.field("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(get.field("Content-Length"), std::to_string(file.size()));
  EXPECT_EQ(get.field("Last-Modified"), http_date(css()));
  EXPECT_EQ(get.field("Accept-Ranges"), "bytes");
  EXPECT_FALSE(get.field("Content-Encoding"));
  EXPECT_FALSE(get.field("ETag"));
  EXPECT_FALSE(get.field("Cache-Control"));
  EXPECT_EQ(get.body, file);

  Answer head = ask("HEAD", "/static/css/site.css");
  EXPECT_EQ(head.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(head.field("Content-Type"), get.field("Content-Type"));
  EXPECT_EQ(head.field("Content-Length"), get.field("Content-Length"));
  EXPECT_EQ(head.field("Last-Modified"), get.field("Last-Modified"));
  EXPECT_EQ(head.body, "");
}

TEST_F(StaticTest, ConditionalAndRangeRequests) {
  start();
  const std::string file = read_file(css());
  const std::string size = std::to_string(file.size());
  struct Case {
    std::string fields;
    std::string status_line;
    std::optional<std::string> content_range;
    std::string body;
  };
  const Case cases[] = {
      {"If-Modified-Since: " + http_date(css()) + "\r\n", "HTTP/1.1 304 Not Modified",
       std::nullopt, ""},
      {"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n", "HTTP/1.1 200 OK", std::nullopt,
       file},
      {"If-Unmodified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n",
       "HTTP/1.1 412 Precondition Failed", std::nullopt, ""},
      {"Range: bytes=0-9\r\n", "HTTP/1.1 206 Partial Content", "bytes 0-9/" + size,
       file.substr(0, 10)},
      {"Range: bytes=-5\r\n", "HTTP/1.1 206 Partial Content",
       "bytes " + std::to_string(file.size() - 5) + "-" + std::to_string(file.size() - 1) + "/" +
           size,
       file.substr(file.size() - 5)},
      {"Range: bytes=" + std::to_string(file.size() + 100) + "-\r\n",
       "HTTP/1.1 416 Range Not Satisfiable", "bytes */" + size,
       "invalid range: failed to overlap\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    Answer answer = ask("GET", "/static/css/site.css", c.fields);
    EXPECT_EQ(answer.status_line(), c.status_line);
    EXPECT_EQ(answer.field("Content-Range"), c.content_range);
    EXPECT_EQ(answer.body, c.body);
    if (!c.body.empty()) {
      EXPECT_EQ(answer.field("Content-Length"), std::to_string(c.body.size()));
    }
  }
  Answer not_modified = ask("GET", "/static/css/site.css", cases[0].fields);
  EXPECT_FALSE(not_modified.field("Content-Type"));
  EXPECT_FALSE(not_modified.field("Content-Encoding"));
}

TEST_F(StaticTest, DirectoriesGetTheForbiddenPageUnlessTheyHoldAnIndex) {
  write_file(static_dir() / "docs" / "index.html", "<p>docs index</p>\n");
  start();
  for (const char* path : {"/static", "/static/", "/static/css", "/static/css/", "/static/docs"}) {
    SCOPED_TRACE(path);
    Answer answer = ask("GET", path);
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(answer.field("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(contains(answer.body, "The page you have requested is forbidden.")) << answer.body;
    EXPECT_FALSE(contains(answer.body, "site.css")) << "a listing leaked";
  }
  Answer index = ask("GET", "/static/docs/");
  EXPECT_EQ(index.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(index.field("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(index.body, "<p>docs index</p>\n");
}

// Cleaning resolves every ".." before the join; no form of it, encoded or
// not, reaches the configuration file beside the static folder.
TEST_F(StaticTest, PathsOutsideTheMappedDirectoriesGetTheNotFoundPage) {
  start();
  for (const char* path : {
           "/static/../conf/app.conf",
           "/static/%2e%2e/conf/app.conf",
           "/static/%2E%2E/conf/app.conf",
           "/static/..%2fconf%2fapp.conf",
           "/static/%2e%2e%2fconf%2fapp.conf",
           "/static/css/../../conf/app.conf",
           "/static/css/%2e%2e/%2e%2e/conf/app.conf",
           "/static/..%5cconf%5capp.conf",
           "/static/../../../../../../etc/hostname",
           "/static//..//conf//app.conf",
           "/static/none.css",
           "/staticx/css/site.css",
       }) {
    SCOPED_TRACE(path);
    Answer answer = ask("GET", path);
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(answer.field("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(contains(answer.body, "You like 404 pages")) << answer.body;
    EXPECT_FALSE(contains(answer.body, "conf-marker")) << answer.body;
  }
  // Dot segments that stay inside the folder still name the file.
  Answer inside = ask("GET", "/static/css/%2e%2e/css/./site.css");
  EXPECT_EQ(inside.status_line(), "HTTP/1.1 200 OK");
  EXPECT_EQ(inside.body, read_file(css()));
}

// Traversal attempts in every spelling that has let a path out of a served
// folder somewhere: encoded and double-encoded dots, overlong and full-width
// UTF-8 dots, backslashes, NUL, repeated slashes, a symbolic link used as a
// step back up, absolute targets and paths far longer than the file system
// takes. Each is refused (404 or 400) without a byte of the files beside
// the static folder, and the server goes on serving.
TEST_F(StaticTest, TraversalAttemptsNeverServeAByteFromOutside) {
  const std::string marker = "outside-marker-7f3a";
  write_file(site_.dir() / "secret.txt", marker + "\n");
  write_file(site_.dir() / "outside" / "secret.txt", marker + "\n");
  write_file(site_.dir() / "outside" / "big.txt", marker + varied_text(200000));
  fs::create_directory_symlink("../outside", static_dir() / "out");
  start();
  auto repeat = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  const std::string targets[] = {
      "/static/../secret.txt",
      "/static/..%2fsecret.txt",
      "/static/%2e%2e/secret.txt",
      "/static/%2e%2e%2fsecret.txt",
      "/static/%2e./secret.txt",
      "/static/.%2E/secret.txt",
      "/static/%252e%252e/secret.txt",
      "/static/%252e%252e%252fsecret.txt",
      "/static/%25%32%65%25%32%65/secret.txt",
      "/static/%c0%ae%c0%ae/secret.txt",
      "/static/%c0%ae%c0%ae%c0%afsecret.txt",
      "/static/%e0%80%ae%e0%80%ae/secret.txt",
      "/static/%ef%bc%8e%ef%bc%8e/secret.txt",
      "/static/..\\secret.txt",
      "/static\\..\\secret.txt",
      "/static/..%5csecret.txt",
      "/static/%5c..%5csecret.txt",
      "/static/..%00/secret.txt",
      "/static/%00../secret.txt",
      "/static/../secret.txt%00.css",
      "/static/css/site.css%00",
      "//static//..//secret.txt",
      "/static//../..//secret.txt",
      "/static/./.././secret.txt",
      "/static/....//secret.txt",
      "/static/..;/secret.txt",
      "/static/out/../secret.txt",
      "/static/out/%2e%2e/secret.txt",
      "/static/out/../../secret.txt",
      "/static/out/../../outside/secret.txt",
      "/static/../outside/big.txt",
      "/static/css/../../outside/big.txt",
      "/static/css/%2e%2e/%2e%2e/outside/big.txt",
      "/favicon.ico/../secret.txt",
      "/robots.txt/../../secret.txt",
      "http://localhost/static/../secret.txt",
      "http://localhost/static/%2e%2e/outside/secret.txt",
      "/static/" + repeat("../", 20000) + "secret.txt",
      "/static/" + repeat("%2e%2e/", 20000) + "outside/big.txt",
      "/static/" + repeat("a/", 40000) + repeat("../", 40001) + "secret.txt",
      "/static/" + repeat("x", 300) + "/../../secret.txt",
      "/static/" + repeat("x", 5000) + ".css",
      "/static/" + repeat("out/", 3000) + "secret.txt",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target.substr(0, 120));
    Answer answer = ask("GET", target);
    const std::string status = answer.status_line();
    EXPECT_TRUE(status == "HTTP/1.1 404 Not Found" || status == "HTTP/1.1 400 Bad Request")
        << status;
    EXPECT_FALSE(contains(answer.body, marker));
    EXPECT_FALSE(contains(answer.body, "conf-marker"));
  }
  EXPECT_EQ(ask("GET", "/static/css/site.css").body, read_file(css()));
}

// A symbolic link inside a static folder is the operator's to place: it is
// followed wherever it points.
TEST_F(StaticTest, SymbolicLinksInsideTheStaticFolderAreFollowed) {
  write_file(site_.dir() / "outside" / "shared.txt", "shared by link\n");
  fs::create_directory_symlink("../outside", static_dir() / "out");
  fs::create_symlink("../outside/shared.txt", static_dir() / "shared.txt");
  start();
  for (const char* path : {"/static/out/shared.txt", "/static/shared.txt"}) {
    SCOPED_TRACE(path);
    Answer answer = ask("GET", path);
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.body, "shared by link\n");
  }
}

TEST_F(StaticTest, RobotsTxtComesFromTheWorkingDirectoryBeforeStatic) {
  start();
  for (const char* path : {"/robots.txt", "/static/../robots.txt"}) {
    SCOPED_TRACE(path);
    Answer answer = ask("GET", path);
    EXPECT_EQ(answer.status_line(), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.field("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(answer.body, read_file(site_.dir() / "robots.txt"));
  }
  fs::remove(site_.dir() / "robots.txt");
  EXPECT_EQ(ask("GET", "/robots.txt").body, read_file(static_dir() / "robots.txt"));
  EXPECT_EQ(ask("GET", "/favicon.ico").status_line(), "HTTP/1.1 404 Not Found");
}

// Files up to the cache size limit are answered from memory, larger ones
// from disk; both must reach the client whole, and a ".." in the request
// path is refused by direct serving.
TEST_F(StaticTest, FilesAroundTheCacheSizeLimitArriveWhole) {
  const std::string at_limit = varied_text(102400);
  const std::string over_limit = varied_text(102401);
  write_file(static_dir() / "big" / "at_limit.txt", at_limit);
  write_file(static_dir() / "big" / "over_limit.txt", over_limit);
  start();
  struct Case {
    std::string path;
    std::string status_line;
    std::string body;
  };
  const Case cases[] = {
      {"/static/big/at_limit.txt", "HTTP/1.1 200 OK", at_limit},
      {"/static/big/over_limit.txt", "HTTP/1.1 200 OK", over_limit},
      {"/static/css/../big/at_limit.txt", "HTTP/1.1 200 OK", at_limit},
      {"/static/css/../big/over_limit.txt", "HTTP/1.1 400 Bad Request", "invalid URL path\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Answer answer = ask("GET", c.path);
    EXPECT_EQ(answer.status_line(), c.status_line);
    EXPECT_EQ(answer.field("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(answer.body.size(), c.body.size());
    EXPECT_TRUE(answer.body == c.body);
  }
  Answer tail = ask("GET", "/static/big/over_limit.txt", "Range: bytes=102390-\r\n");
  EXPECT_EQ(tail.status_line(), "HTTP/1.1 206 Partial Content");
  EXPECT_EQ(tail.field("Content-Range"), "bytes 102390-102400/102401");
  EXPECT_EQ(tail.body, over_limit.substr(102390));
}

TEST_F(StaticTest, ARewrittenFileIsReadAgain) {
  start();
  EXPECT_EQ(ask("GET", "/static/css/site.css").body, read_file(css()));
  write_file(css(), "body { color: red; }\n");
  Answer again = ask("GET", "/static/css/site.css");
  EXPECT_EQ(again.field("Content-Length"), "21");
  EXPECT_EQ(again.body, "body { color: red; }\n");
}

class GzipStaticTest : public StaticTest {
 protected:
  GzipStaticTest() : StaticTest("EnableGzip = true\n") {}
};

TEST_F(GzipStaticTest, CssIsCompressedForAClientThatAcceptsGzip) {
  write_file(static_dir() / "css" / "large.css", varied_text(60000));
  start();
  for (const fs::path& file : {css(), static_dir() / "css" / "large.css"}) {
    const std::string path = "/static/css/" + file.filename().string();
    SCOPED_TRACE(path);
    const std::string plain = read_file(file);
    Answer gzip = ask("GET", path, "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(gzip.status_line(), "HTTP/1.1 200 OK");
    EXPECT_EQ(gzip.field("Content-Encoding"), "gzip");
    EXPECT_EQ(gzip.field("Content-Type"), "text/css; charset=utf-8");
    const std::string compressed = unframed_body(gzip);
    EXPECT_LT(compressed.size(), plain.size());
    EXPECT_TRUE(media::testing_support::inflate_stream(
                    compressed, media::testing_support::Framing::gzip) == plain);

    Answer identity = ask("GET", path);
    EXPECT_FALSE(identity.field("Content-Encoding"));
    EXPECT_EQ(identity.field("Content-Length"), std::to_string(plain.size()));
    EXPECT_TRUE(identity.body == plain);

    Answer head = ask("HEAD", path, "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(head.status_line(), "HTTP/1.1 200 OK");
    EXPECT_FALSE(head.field("Content-Encoding"));
    EXPECT_EQ(head.field("Content-Length"), std::to_string(plain.size()));
    EXPECT_EQ(head.body, "");
  }
  // Only the configured endings are compressed.
  Answer robots = ask("GET", "/robots.txt", "Accept-Encoding: gzip\r\n");
  EXPECT_FALSE(robots.field("Content-Encoding"));
  EXPECT_EQ(robots.body, read_file(site_.dir() / "robots.txt"));
}

}  // namespace
}  // namespace larch::e2e
