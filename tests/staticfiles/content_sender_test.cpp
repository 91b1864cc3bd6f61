#include "framework/staticfiles/content_sender.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/staticfiles/open_file.h"
#include "tests/staticfiles/static_fixture.h"
#include "tests/support/run_sync.h"

namespace larch::staticfiles {
namespace {

using testing::Exchange;
using Fields = larch::testing::TestRequest::Fields;

constexpr FileTime modified{784111777, 250000000};
constexpr std::string_view last_modified = "Sun, 06 Nov 1994 08:49:37 GMT";

std::string sample(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

class ContentSenderTest : public ::testing::Test {
 protected:
  void send(Exchange& exchange, std::string_view content, std::string_view name = "site.css",
            FileTime time = modified) {
    const ContentBody body = ContentBody::in_memory(content);
    larch::testing::run_sync(send_content(
        exchange.context,
        ContentInfo{.modified = time,
                    .media_type = testing::media_types().lookup(name),
                    .last_modified = {}},
        body));
  }

  const std::string content_ = sample(500);
};

TEST_F(ContentSenderTest, SendsTheWholeContentWithItsFields) {
  Exchange exchange("GET", "/static/site.css");
  send(exchange, content_);
  EXPECT_EQ(exchange.status(), 200);
  EXPECT_EQ(exchange.body(), content_);
  EXPECT_EQ(exchange.field("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(exchange.field("Content-Length"), "500");
  EXPECT_EQ(exchange.field("Last-Modified"), last_modified);
  EXPECT_EQ(exchange.field("Accept-Ranges"), "bytes");
  EXPECT_EQ(exchange.writer.flushes, 0u);
}

TEST_F(ContentSenderTest, HeadGetsTheFieldsOfGetAndNoBody) {
  Exchange exchange("HEAD", "/static/site.css");
  send(exchange, content_);
  EXPECT_EQ(exchange.status(), 200);
  EXPECT_EQ(exchange.body(), "");
  EXPECT_EQ(exchange.field("Content-Length"), "500");
  EXPECT_EQ(exchange.field("Content-Type"), "text/css; charset=utf-8");
}

TEST_F(ContentSenderTest, ConditionalAnswers) {
  struct Case {
    const char* what;
    Fields fields;
    int status;
  };
  const Case cases[] = {
      {"not modified since", {{"If-Modified-Since", last_modified}}, 304},
      {"none match", {{"If-None-Match", "*"}}, 304},
      {"match fails", {{"If-Match", "\"x\""}}, 412},
      {"unmodified since fails", {{"If-Unmodified-Since", "Sun, 06 Nov 1994 08:49:36 GMT"}}, 412},
      {"modified since an earlier date",
       {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:36 GMT"}},
       200},
  };
  for (const Case& c : cases) {
    Exchange exchange("GET", "/static/site.css", c.fields);
    // What cached serving sets before the sender runs.
    exchange.writer.header().set("Content-Length", "500");
    exchange.writer.header().set("Content-Encoding", "gzip");
    send(exchange, content_);
    EXPECT_EQ(exchange.status(), c.status) << c.what;
    if (c.status == 200) continue;
    EXPECT_EQ(exchange.body(), "") << c.what;
    EXPECT_FALSE(exchange.has("Content-Length")) << c.what;
    EXPECT_FALSE(exchange.has("Content-Encoding")) << c.what;
    EXPECT_FALSE(exchange.has("Content-Type")) << c.what;
    EXPECT_EQ(exchange.field("Last-Modified"), last_modified) << c.what;
  }
}

TEST_F(ContentSenderTest, AFileTimeAtTheEpochSendsNoLastModified) {
  Exchange exchange("GET", "/static/site.css", {{"If-Modified-Since", last_modified}});
  send(exchange, content_, "site.css", FileTime{});
  EXPECT_EQ(exchange.status(), 200);
  EXPECT_FALSE(exchange.has("Last-Modified"));
}

TEST_F(ContentSenderTest, OneRangeGetsPartialContent) {
  struct Case {
    std::string_view range;
    std::string_view content_range;
    std::size_t start, length;
  };
  for (const Case& c :
       {Case{"bytes=0-9", "bytes 0-9/500", 0, 10}, Case{"bytes=490-", "bytes 490-499/500", 490, 10},
        Case{"bytes=-5", "bytes 495-499/500", 495, 5},
        Case{"bytes=0-9,600-", "bytes 0-9/500", 0, 10}}) {
    Exchange exchange("GET", "/static/site.css", {{"Range", c.range}});
    send(exchange, content_);
    EXPECT_EQ(exchange.status(), 206) << c.range;
    EXPECT_EQ(exchange.field("Content-Range"), c.content_range) << c.range;
    EXPECT_EQ(exchange.field("Content-Length"), std::to_string(c.length)) << c.range;
    EXPECT_EQ(exchange.body(), content_.substr(c.start, c.length)) << c.range;
  }
}

TEST_F(ContentSenderTest, SeveralRangesGetAMultipartBody) {
  Exchange exchange("GET", "/static/site.css", {{"Range", "bytes=0-9,20-29"}});
  send(exchange, content_);
  EXPECT_EQ(exchange.status(), 206);
  const std::string type(exchange.field("Content-Type"));
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string boundary = type.substr(prefix.size());
  EXPECT_FALSE(boundary.empty());
  const std::string expected = "--" + boundary +
                               "\r\nContent-Range: bytes 0-9/500\r\n"
                               "Content-Type: text/css; charset=utf-8\r\n\r\n" +
                               content_.substr(0, 10) + "\r\n--" + boundary +
                               "\r\nContent-Range: bytes 20-29/500\r\n"
                               "Content-Type: text/css; charset=utf-8\r\n\r\n" +
                               content_.substr(20, 10) + "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(exchange.body(), expected);
  EXPECT_EQ(exchange.field("Content-Length"), std::to_string(expected.size()));
  EXPECT_FALSE(exchange.has("Content-Range"));
}

TEST_F(ContentSenderTest, RangesThatCannotBeServed) {
  struct Case {
    std::string_view range;
    std::size_t size;
    int status;
    std::string_view body;
    std::string_view content_range;
  };
  const Case cases[] = {
      {"bytes=600-", 500, 416, "invalid range: failed to overlap\n", "bytes */500"},
      {"bytes=5-2", 500, 416, "invalid range\n", ""},
      {"bytes=abc", 500, 416, "invalid range\n", ""},
      {"bytes=abc", 0, 416, "invalid range\n", ""},
      // Empty content ignores a range that overlaps nothing.
      {"bytes=600-", 0, 200, "", ""},
  };
  for (const Case& c : cases) {
    Exchange exchange("GET", "/static/site.css", {{"Range", c.range}});
    send(exchange, content_.substr(0, c.size));
    EXPECT_EQ(exchange.status(), c.status) << c.range;
    EXPECT_EQ(exchange.body(), c.body) << c.range;
    EXPECT_EQ(exchange.field("Content-Range"), c.content_range) << c.range;
    if (c.status != 416) continue;
    EXPECT_EQ(exchange.field("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(exchange.field("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(exchange.has("Last-Modified"));
    EXPECT_FALSE(exchange.has("Content-Length"));
  }
}

TEST_F(ContentSenderTest, RangesAreIgnoredWhenTheyAskForMoreThanTheContent) {
  for (std::string_view range : {"bytes=0-299,200-499", "items=0-5"}) {
    Exchange exchange("GET", "/static/site.css", {{"Range", range}});
    send(exchange, content_);
    EXPECT_EQ(exchange.status(), 200) << range;
    EXPECT_EQ(exchange.body(), content_) << range;
  }
}

TEST_F(ContentSenderTest, IfRangeKeepsTheRangeOnlyForTheFileDate) {
  struct Case {
    std::string_view if_range;
    int status;
  };
  for (const Case& c : {Case{last_modified, 206}, Case{"Sun, 06 Nov 1994 08:49:38 GMT", 200},
                        Case{"\"etag\"", 200}}) {
    Exchange exchange("GET", "/static/site.css",
                      {{"Range", "bytes=0-9"}, {"If-Range", c.if_range}});
    send(exchange, content_);
    EXPECT_EQ(exchange.status(), c.status) << c.if_range;
  }
}

TEST_F(ContentSenderTest, HeadWithARangeGetsThePartialFieldsOnly) {
  Exchange exchange("HEAD", "/static/site.css", {{"Range", "bytes=0-9"}});
  send(exchange, content_);
  EXPECT_EQ(exchange.status(), 206);
  EXPECT_EQ(exchange.field("Content-Length"), "10");
  EXPECT_EQ(exchange.body(), "");
}

TEST_F(ContentSenderTest, AnEncodedAnswerLeavesItsLengthToTheServerUnlessItIsARange) {
  Exchange whole("GET", "/static/site.css");
  whole.writer.header().set("Content-Encoding", "gzip");
  send(whole, content_);
  EXPECT_FALSE(whole.has("Content-Length"));
  Exchange part("GET", "/static/site.css", {{"Range", "bytes=0-9"}});
  part.writer.header().set("Content-Encoding", "gzip");
  send(part, content_);
  EXPECT_EQ(part.field("Content-Length"), "10");
}

TEST_F(ContentSenderTest, TheMediaTypeComesFromTheNameElseFromTheContent) {
  struct Case {
    std::string_view name;
    std::string content;
    std::string_view type;
  };
  const Case cases[] = {
      {"app.js", "var x;", "application/javascript"},
      {"SITE.CSS", "a{}", "text/css; charset=utf-8"},
      {"favicon.ico", "\x00\x00\x01\x00", "image/x-icon"},
      {"notes", "plain words", "text/plain; charset=utf-8"},
      {"font.unknownext", "\x89PNG\r\n\x1a\n....", "image/png"},
  };
  for (const Case& c : cases) {
    Exchange exchange("GET", "/x");
    send(exchange, c.content, c.name);
    EXPECT_EQ(exchange.field("Content-Type"), c.type) << c.name;
  }
  Exchange preset("GET", "/x");
  preset.writer.header().set("Content-Type", "text/x-mine");
  send(preset, "a{}", "site.css");
  EXPECT_EQ(preset.field("Content-Type"), "text/x-mine");
}

TEST_F(ContentSenderTest, AFileIsStreamedPieceByPiece) {
  testing::FileTree tree;
  const std::string big = sample(3 * send_piece_bytes + 123);
  tree.write("big.bin", big);
  std::error_code error;
  const core::FileDescriptor file = open_for_reading("big.bin", error);
  ASSERT_TRUE(file);
  struct Case {
    Fields fields;
    std::string expected;
  };
  const Case cases[] = {
      {{}, big},
      {{{"Range", "bytes=100000-100009"}}, big.substr(100000, 10)},
  };
  for (const Case& c : cases) {
    Exchange exchange("GET", "/static/big.bin", c.fields);
    const ContentBody body = ContentBody::from_file(file.get(), std::ssize(big));
    larch::testing::run_sync(send_content(
        exchange.context,
        ContentInfo{.modified = modified,
                    .media_type = testing::media_types().lookup("big.bin"),
                    .last_modified = {}},
        body));
    EXPECT_EQ(exchange.body(), c.expected);
    EXPECT_EQ(exchange.field("Content-Length"), std::to_string(c.expected.size()));
    EXPECT_LE(exchange.writer.max_held, send_piece_bytes);
    if (c.expected.size() > send_piece_bytes) {
      EXPECT_GE(exchange.writer.flushes, 3u);
    }
  }
}

TEST_F(ContentSenderTest, AFileShorterThanItsSizeEndsTheAnswerShort) {
  testing::FileTree tree;
  tree.write("short.bin", "12345");
  std::error_code error;
  const core::FileDescriptor file = open_for_reading("short.bin", error);
  Exchange exchange("GET", "/static/short.bin");
  const ContentBody body = ContentBody::from_file(file.get(), 10);
  larch::testing::run_sync(send_content(
      exchange.context,
      ContentInfo{.modified = modified,
                  .media_type = testing::media_types().lookup("short.bin"),
                  .last_modified = {}},
      body));
  EXPECT_EQ(exchange.field("Content-Length"), "10");
  EXPECT_EQ(exchange.body(), "12345");
}

}  // namespace
}  // namespace larch::staticfiles
