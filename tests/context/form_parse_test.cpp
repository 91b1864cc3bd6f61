#include "framework/context/form_parse.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "tests/context/test_body.h"

namespace larch::context {
namespace {

using Outcome = BodyStepResult::Outcome;
using testing::read_to_end;
using testing::run;
using testing::ScopedTmpdir;
using testing::StringReader;

constexpr std::string_view kUrlencoded = "application/x-www-form-urlencoded";

std::string gzip(std::string_view data) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One request through the body step, with its body and what came out.
class BodyStep {
 public:
  BodyStep(std::string method, std::string content_type, std::string body,
           std::string query = "", std::size_t piece = 1 << 20)
      : method_(std::move(method)), query_(std::move(query)), body_(std::move(body), piece) {
    request.method = method_;
    request.raw_query = query_;
    request.body = &body_;
    if (!content_type.empty()) request.header.add("Content-Type", content_type);
  }

  BodyStep& declared_length(std::int64_t length) {
    request.content_length = length;
    return *this;
  }

  BodyStepResult run_with(const BodyLimits& limits) {
    return run(run_body_step(request, limits, form));
  }

  std::vector<std::pair<std::string, std::string>> values() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : form.values()) out.emplace_back(entry.name, entry.value);
    return out;
  }

  http::Request request;
  Form form;
  StringReader& original() { return body_; }

 private:
  std::string method_;
  std::string query_;
  StringReader body_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(BodyStep, ReadsUrlencodedBodiesOfPostPutAndPatchOnlyBodyValuesFirst) {
  for (const char* method : {"POST", "PUT", "PATCH"}) {
    BodyStep step(method, std::string(kUrlencoded), "a=body&b=2", "a=query&c=3");
    const BodyStepResult result = step.run_with({});
    EXPECT_TRUE(result.ok()) << method << ": " << result.cause;
    EXPECT_EQ(step.values(),
              (Pairs{{"a", "body"}, {"b", "2"}, {"a", "query"}, {"c", "3"}}))
        << method;
    EXPECT_EQ(step.form.values().get("a"), "body");
  }
  for (const char* method : {"DELETE", "OPTIONS", "TRACE", "post", "MKCOL"}) {
    BodyStep step(method, std::string(kUrlencoded), "a=body", "c=3");
    EXPECT_TRUE(step.run_with({}).ok()) << method;
    EXPECT_EQ(step.values(), (Pairs{{"c", "3"}})) << method;
    EXPECT_EQ(step.original().reads(), 0) << method;
  }
}

TEST(BodyStep, ParsesTheContentTypeProperly) {
  struct Case {
    std::string content_type;
    bool read;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"Application/X-WWW-Form-URLEncoded; charset=UTF-8", true, ""},
      {"application/x-www-form-urlencoded ;", true, ""},
      {"text/plain", false, ""},
      {"", false, ""},
      {"application/x-www-form-urlencoded-not", false, ""},
      {"application/x-www-form-urlencoded; charset", false, "mime: invalid media parameter"},
      {"/x-www-form-urlencoded", false, "mime: no media type"},
      {"application", false, ""},
  };
  for (const Case& c : cases) {
    BodyStep step("POST", c.content_type, "k=v", "q=1");
    const BodyStepResult result = step.run_with({});
    EXPECT_EQ(result.cause, c.cause) << c.content_type;
    EXPECT_EQ(result.ok(), c.cause.empty()) << c.content_type;
    if (c.cause.empty()) {
      EXPECT_EQ(step.form.values().get("k"), c.read ? "v" : "") << c.content_type;
    } else {
      EXPECT_EQ(result.error_status(), 500);
    }
  }
  // Other methods never look at the body's type.
  BodyStep other("DELETE", "not a type", "k=v");
  EXPECT_TRUE(other.run_with({}).ok());
}

TEST(BodyStep, FailsOnABadQueryOrBodyTheBodysFailureFirst) {
  struct Case {
    std::string method;
    std::string body;
    std::string query;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"POST", "a=1", "x=%zz", "invalid URL escape \"%zz\""},
      {"DELETE", "", "a=1;b=2", "invalid semicolon separator in query"},
      {"OPTIONS", "", "x=%", "invalid URL escape \"%\""},
      {"PUT", "a=%g0", "ok=1", "invalid URL escape \"%g0\""},
      {"PATCH", "a;b", "x=%zz", "invalid semicolon separator in query"},
      {"PATCH", "a=%zz", "a;b", "invalid URL escape \"%zz\""},
  };
  for (const Case& c : cases) {
    BodyStep step(c.method, std::string(kUrlencoded), c.body, c.query);
    const BodyStepResult result = step.run_with({});
    EXPECT_EQ(result.outcome, Outcome::parse_failed) << c.method << " " << c.query;
    EXPECT_EQ(result.cause, c.cause) << c.method << " " << c.query;
    EXPECT_EQ(result.error_status(), 500);
  }
}

TEST(BodyStep, LimitsAnUrlencodedBodyToMaxMemory) {
  struct Case {
    std::size_t body_size;
    std::int64_t max_memory;
    std::int64_t declared;  // -1: sent in chunks
    bool passes;
  };
  const std::vector<Case> cases = {
      {100, 100, 100, true},   {101, 100, 101, false}, {100, 100, -1, true},
      {101, 100, -1, false},   {0, -3, 0, true},       {1, -3, -1, false},
      {5000, 4999, -1, false},
  };
  for (const Case& c : cases) {
    const std::string body = "v=" + std::string(c.body_size - std::min<std::size_t>(2, c.body_size), 'x');
    BodyStep step("POST", std::string(kUrlencoded), body.substr(0, c.body_size), "", 7);
    step.declared_length(c.declared);
    const BodyStepResult result = step.run_with({.max_memory = c.max_memory});
    EXPECT_EQ(result.ok(), c.passes) << c.body_size << " over " << c.max_memory;
    if (!c.passes) {
      EXPECT_EQ(result.cause, "http: request body too large");
      EXPECT_EQ(result.error_status(), 413);
    }
  }
}

std::string upload_body() {
  return "--XX\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\npart\r\n"
         "--XX\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.txt\"\r\n\r\n"
         "file data\r\n--XX--\r\n";
}

TEST(BodyStep, ParsesAnUploadOfAnyMethodQueryValuesFirst) {
  ScopedTmpdir tmpdir;
  for (const char* method : {"POST", "DELETE"}) {
    BodyStep step(method, "multipart/form-data; boundary=XX", upload_body(), "a=query", 5);
    const BodyStepResult result = step.run_with({.max_memory = 1000});
    ASSERT_TRUE(result.ok()) << result.cause;
    EXPECT_EQ(step.values(), (Pairs{{"a", "query"}, {"a", "part"}}));
    ASSERT_NE(step.form.files().file("f"), nullptr);
    EXPECT_EQ(step.form.files().file("f")->data, "file data");
  }
}

TEST(BodyStep, RefusesUploadsThatAreNotWellFormed) {
  struct Case {
    std::string method;
    std::string content_type;
    std::string body;
    std::string query;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"POST", "multipart/form-data", upload_body(), "",
       "no multipart boundary param in Content-Type"},
      {"POST", "multipart/form-data; boundary=\"\"", upload_body(), "",
       "no multipart boundary param in Content-Type"},
      {"PUT", "text/plain; note=\"multipart/form-data\"", upload_body(), "",
       "request Content-Type isn't multipart/form-data"},
      {"DELETE", "multipart/form-data; boundary", upload_body(), "",
       "request Content-Type isn't multipart/form-data"},
      {"POST", "multipart/form-data; boundary", upload_body(), "",
       "mime: invalid media parameter"},
      {"POST", "multipart/form-data; boundary=XX", upload_body(), "q=%zz",
       "invalid URL escape \"%zz\""},
      {"POST", "multipart/form-data; boundary=YY", upload_body(), "",
       "multipart: unexpected end of body"},
      {"POST", "multipart/form-data; boundary=XX", "--XX\r\nbad header\r\n\r\n--XX--", "",
       "multipart: malformed part header line"},
  };
  for (const Case& c : cases) {
    BodyStep step(c.method, c.content_type, c.body, c.query);
    const BodyStepResult result = step.run_with({});
    EXPECT_EQ(result.cause, c.cause) << c.content_type;
    EXPECT_EQ(result.error_status(), 500) << c.content_type;
  }
}

TEST(BodyStep, LimitsAnUploadToMaxUploadSizeNotMaxMemory) {
  ScopedTmpdir tmpdir;
  const std::string body = upload_body();
  const auto size = static_cast<std::int64_t>(body.size());
  BodyStep at_limit("POST", "multipart/form-data; boundary=XX", body);
  EXPECT_TRUE(at_limit.run_with({.max_memory = 50, .max_upload_size = size}).ok());

  BodyStep over("POST", "multipart/form-data; boundary=XX", body + "x");
  over.declared_length(size + 1);
  // The closing delimiter ends the read before the extra byte: a body that
  // goes on long after it is not read.
  EXPECT_TRUE(over.run_with({.max_upload_size = size}).ok());

  // The limit falls inside the closing delimiter.
  BodyStep cut("POST", "multipart/form-data; boundary=XX", body, "", 3);
  const BodyStepResult result = cut.run_with({.max_upload_size = size - 3});
  EXPECT_EQ(result.cause, "http: request body too large");
  EXPECT_EQ(result.error_status(), 413);
  EXPECT_TRUE(cut.form.files().empty());
  EXPECT_EQ(tmpdir.files(), 0u);

  BodyStep with_copy("POST", "multipart/form-data; boundary=XX", body);
  with_copy.declared_length(size);
  ASSERT_GT(size, 100);
  EXPECT_TRUE(with_copy.run_with({.max_memory = 100, .copy_request_body = true}).ok());
  EXPECT_EQ(with_copy.form.body_copy(), "");
}

TEST(BodyStep, RefusesADeclaredLengthOverMaxMemoryBeforeReadingWhenCopying) {
  const BodyLimits limits{.max_memory = 10, .copy_request_body = true};
  BodyStep over("POST", std::string(kUrlencoded), "a=12345678", "", 1);
  over.declared_length(11);
  const BodyStepResult result = over.run_with(limits);
  EXPECT_EQ(result.outcome, Outcome::payload_too_large);
  EXPECT_EQ(result.error_status(), 413);
  EXPECT_EQ(over.original().reads(), 0);

  BodyStep exact("POST", std::string(kUrlencoded), "a=12345678");
  exact.declared_length(10);
  ASSERT_TRUE(exact.run_with(limits).ok());
  EXPECT_EQ(exact.form.body_copy(), "a=12345678");
  EXPECT_EQ(exact.form.values().get("a"), "12345678");
}

TEST(BodyStep, CopiesAnUndeclaredBodyUpToMaxMemoryAndReplacesTheBody) {
  BodyStep chunked("PUT", "text/plain", std::string(25, 'c'), "", 4);
  ASSERT_TRUE(chunked.run_with({.max_memory = 20, .copy_request_body = true}).ok());
  EXPECT_EQ(chunked.form.body_copy(), std::string(20, 'c'));
  EXPECT_EQ(run(read_to_end(*chunked.request.body)), std::string(20, 'c'));
}

TEST(BodyStep, ParsesTheFormFromADecompressedCopy) {
  BodyStep step("POST", std::string(kUrlencoded), gzip("a=unzipped&b=2"), "q=1", 3);
  step.request.header.add("Content-Encoding", "gzip");
  ASSERT_TRUE(step.run_with({.copy_request_body = true}).ok());
  EXPECT_EQ(step.form.body_copy(), "a=unzipped&b=2");
  EXPECT_EQ(step.values(), (Pairs{{"a", "unzipped"}, {"b", "2"}, {"q", "1"}}));
}

TEST(BodyStep, CopiesBytesAsTheyAreUnlessTheEncodingIsExactlyGzip) {
  const std::string packed = gzip("a=1");
  BodyStep step("POST", "text/plain", packed);
  step.request.header.add("Content-Encoding", "GZIP");
  ASSERT_TRUE(step.run_with({.copy_request_body = true}).ok());
  EXPECT_EQ(step.form.body_copy(), packed);
}

TEST(BodyStep, KeepsTheBodyWhenAGzipBodyHasNoValidHeader) {
  BodyStep step("POST", "text/plain", "not gzip at all");
  step.request.header.add("Content-Encoding", "gzip");
  http::BodyReader* before = step.request.body;
  ASSERT_TRUE(step.run_with({.max_memory = 100, .copy_request_body = true}).ok());
  EXPECT_EQ(step.form.body_copy(), "");
  // Still the request's own body, behind the limit.
  EXPECT_NE(step.request.body, before);
  EXPECT_EQ(run(read_to_end(*step.request.body)), "");
}

TEST(BodyStep, AReusedFormShowsNothingOfTheEarlierRequest) {
  Form form;
  ScopedTmpdir tmpdir;
  {
    StringReader body(upload_body());
    http::Request request;
    request.method = "POST";
    request.raw_query = "old=1";
    request.header.add("Content-Type", "multipart/form-data; boundary=XX");
    request.body = &body;
    ASSERT_TRUE(run(run_body_step(request, {.copy_request_body = true}, form)).ok());
    ASSERT_FALSE(form.files().empty());
  }
  StringReader body("new=2");
  http::Request request;
  request.method = "POST";
  request.header.add("Content-Type", std::string(kUrlencoded));
  request.body = &body;
  ASSERT_TRUE(run(run_body_step(request, {.copy_request_body = true}, form)).ok());
  EXPECT_FALSE(form.values().has("old"));
  EXPECT_FALSE(form.values().has("a"));
  EXPECT_EQ(form.values().get("new"), "2");
  EXPECT_TRUE(form.files().empty());
  EXPECT_EQ(form.body_copy(), "new=2");
}

}  // namespace
}  // namespace larch::context
