#include "framework/staticfiles/direct_serving.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/http_time.h"
#include "tests/staticfiles/static_fixture.h"
#include "tests/support/run_sync.h"

namespace larch::staticfiles {
namespace {

class DirectServingTest : public ::testing::Test {
 protected:
  void serve(testing::Exchange& exchange, std::string path) {
    larch::testing::run_sync(serve_directly(exchange.context, std::move(path),
                                            testing::media_types(),
                                            [this](std::string_view m) { log_.emplace_back(m); }));
  }

  testing::FileTree tree_;
  std::vector<std::string> log_;
};

TEST_F(DirectServingTest, AFileGoesToTheContentSenderUnderItsBaseName) {
  tree_.write("static/notes.txt", "some notes");
  testing::Exchange exchange("GET", "/static/notes.txt");
  serve(exchange, "static/notes.txt");
  EXPECT_EQ(exchange.status(), 200);
  EXPECT_EQ(exchange.body(), "some notes");
  EXPECT_EQ(exchange.field("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(exchange.field("Content-Length"), "10");
}

TEST_F(DirectServingTest, DotDotSegmentsAreRefusedWithEitherSeparator) {
  tree_.write("static/a.txt", "a");
  for (std::string target : {"/static/x/../a.txt", "/static/x%5C..%5Ca.txt", "/static/..", "/.."}) {
    testing::Exchange exchange("GET", target);
    serve(exchange, "static/a.txt");
    EXPECT_EQ(exchange.status(), 400) << target;
    EXPECT_EQ(exchange.body(), "invalid URL path\n") << target;
  }
  testing::Exchange dots_in_a_name("GET", "/static/..a.txt");
  serve(dots_in_a_name, "static/a.txt");
  EXPECT_EQ(dots_in_a_name.status(), 200);
}

TEST_F(DirectServingTest, AnOpenFailureIsAPlainNotFound) {
  testing::Exchange exchange("GET", "/static/gone.txt");
  exchange.writer.header().set("Last-Modified", "x");
  serve(exchange, "static/gone.txt");
  EXPECT_EQ(exchange.status(), 404);
  EXPECT_EQ(exchange.body(), "404 page not found\n");
  EXPECT_FALSE(exchange.has("Last-Modified"));
}

TEST_F(DirectServingTest, ADirectoryListingHonoursIfModifiedSince) {
  tree_.write("static/docs/a.txt", "a");
  tree_.set_modified("static/docs", 784111777, 900000000);
  struct Case {
    std::string_view if_modified_since;
    int status;
  };
  for (const Case& c : {Case{"", 200}, Case{"Sun, 06 Nov 1994 08:49:37 GMT", 304},
                        Case{"Sun, 06 Nov 1994 08:49:36 GMT", 200}}) {
    testing::Exchange exchange(
        "GET", "/static/docs/",
        c.if_modified_since.empty()
            ? larch::testing::TestRequest::Fields{}
            : larch::testing::TestRequest::Fields{{"If-Modified-Since", c.if_modified_since}});
    serve(exchange, "static/docs");
    EXPECT_EQ(exchange.status(), c.status) << c.if_modified_since;
    if (c.status == 304) {
      EXPECT_EQ(exchange.body(), "");
      continue;
    }
    EXPECT_EQ(exchange.field("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_NE(exchange.body().find("<a href=\"a.txt\">a.txt</a>"), std::string::npos);
  }
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace larch::staticfiles
