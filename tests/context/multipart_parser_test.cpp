/*
 * Feeds multipart bodies to the parser and compares the events it reports with a text transcript.
 * parse() cuts a body into pieces, passes them to feed() and then calls finish(), while Transcript
 * records what the parser calls back with. The same bodies are fed whole, cut in two places and
 * byte by byte, because the result must not depend on how input arrives. Other tests cover
 * malformed input, limits, handler failures and bytes after the end.
 */
#include "framework/context/multipart_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larch::context {
namespace {

// Writes the events as text: [name|filename|type] for a part, the data,
// then "." for its end; consecutive data pieces join up.
class Transcript final : public MultipartParser::Handler {
 public:
  std::string text;
  // When set, every on_data() call returns it after recording the bytes, which is how a test makes
  // the handler refuse data.
  std::optional<std::string> fail_on_data;

  std::optional<std::string> on_part(const PartHeader& h) override {
    text += "[" + h.name + "|" + h.filename + "|" + h.content_type + "]";
    return std::nullopt;
  }
  std::optional<std::string> on_data(std::string_view bytes) override {
    // The parser must not report empty pieces. A part without data shows up as its header followed
    // directly by its end, as in [e||].
    EXPECT_FALSE(bytes.empty());
    text += bytes;
    return fail_on_data;
  }
  std::optional<std::string> on_part_end() override {
    text += ".";
    return std::nullopt;
  }
};

// An empty error means that both feeding and finishing succeeded.
struct Parsed {
  std::string transcript;
  std::string error;
};

// Feeds the body in pieces cut at the given offsets.
Parsed parse(std::string_view boundary, std::string_view body, std::vector<std::size_t> cuts,
             MultipartLimits limits = {}) {
  Transcript handler;
  MultipartParser parser(boundary, handler, limits);
  std::optional<std::string> error;
  std::size_t from = 0;
  // The body size serves as the last cut, so the tail is fed too. Cuts must be in ascending order
  // and within the body, or cut - from would wrap around. For a 10-byte body, cuts {3, 3} feed
  // bytes 0 to 2, an empty piece, then bytes 3 to 9.
  cuts.push_back(body.size());
  for (std::size_t cut : cuts) {
    if (!error) error = parser.feed(body.substr(from, cut - from));
    from = cut;
  }
  // finish() runs only if no feed failed, so the error returned is the first one.
  if (!error) error = parser.finish();
  return {handler.text, error.value_or("")};
}

struct WellFormed {
  std::string what;
  std::string body;
  std::string transcript;
};

// Bodies for the boundary XyZ. The line break just before a delimiter belongs to the delimiter, so
// data ending in two breaks keeps one. A boundary followed by z or -! is plain data, since neither
// a line end nor the closing dashes follow. Of repeated Content-Disposition fields the first
// counts, and ../../etc/x.bin is reported as x.bin.
const std::vector<WellFormed>& well_formed() {
  static const std::vector<WellFormed> cases = {
      {"value and file with preamble and epilogue",
       "preamble\r\n--XyZ\r\n"
       "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
       "Hello\r\n--XyZ\r\n"
       "Content-Disposition: form-data; name=\"up\"; filename=\"a.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\n"
       "line1\r\nline2\r\n\r\n--XyZ--\r\nepilogue --XyZ\r\n",
       "[title||]Hello.[up|a.txt|text/plain]line1\r\nline2\r\n."},
      {"data that looks like a delimiter but is not one",
       "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n"
       "x\r\n--XyQ y\r\n--XyZz --XyZ\r\n-\r\n--XyZ-!\r\n--Xy\r\n--XyZ--",
       "[a||]x\r\n--XyQ y\r\n--XyZz --XyZ\r\n-\r\n--XyZ-!\r\n--Xy."},
      {"blanks after the boundary, empty parts and a part without headers",
       "--XyZ \t\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n"
       "\r\n--XyZ\r\n\r\nbare\r\n--XyZ--",
       "[e||].[||]bare."},
      {"folded and repeated header fields, names in any case",
       "--XyZ\r\ncontent-disposition: form-data;\r\n\tname=\"f\"; filename=\"../../etc/x.bin\"\r\n"
       "CONTENT-DISPOSITION: form-data; name=\"other\"\r\n"
       "X-Other: 1\r\nContent-type:  image/png  \r\n\r\n\x01\x02\r\n--XyZ--\r\n",
       "[f|x.bin|image/png]\x01\x02."},
      {"a disposition other than form-data has no name",
       "--XyZ\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nz\r\n--XyZ--",
       "[||]z."},
      {"no parts at all", "--XyZ--\r\n", ""},
  };
  return cases;
}

TEST(MultipartParser, ParsesWellFormedBodiesFedWhole) {
  for (const WellFormed& c : well_formed()) {
    const Parsed parsed = parse("XyZ", c.body, {});
    EXPECT_EQ(parsed.error, "") << c.what;
    EXPECT_EQ(parsed.transcript, c.transcript) << c.what;
  }
}

TEST(MultipartParser, GivesTheSameResultWhereverTheBodyIsCut) {
  for (const WellFormed& c : well_formed()) {
    for (std::size_t cut = 0; cut <= c.body.size(); ++cut) {
      // The second cut starts at the first, so empty pieces are fed as well. Steps of 5 keep the
      // number of pairs down while the first cut still visits every offset.
      for (std::size_t second = cut; second <= c.body.size(); second += 5) {
        const Parsed parsed = parse("XyZ", c.body, {cut, second});
        // ASSERT ends the test at the first bad cut instead of repeating the same failure for many
        // offsets.
        ASSERT_EQ(parsed.error, "") << c.what << " cut at " << cut << ", " << second;
        ASSERT_EQ(parsed.transcript, c.transcript) << c.what << " cut at " << cut << ", " << second;
      }
    }
  }
}

TEST(MultipartParser, ParsesABodyFedOneByteAtATime) {
  for (const WellFormed& c : well_formed()) {
    std::vector<std::size_t> cuts;
    // These are the inner offsets only, because parse() adds the final one.
    for (std::size_t i = 1; i < c.body.size(); ++i) cuts.push_back(i);
    const Parsed parsed = parse("XyZ", c.body, cuts);
    EXPECT_EQ(parsed.error, "") << c.what;
    EXPECT_EQ(parsed.transcript, c.transcript) << c.what;
  }
}

// Cases that leave limits out run with the defaults, so just the limit under test is lowered.
struct Malformed {
  std::string what;
  std::string body;
  std::string error;
  MultipartLimits limits = {};
};

TEST(MultipartParser, RefusesMalformedBodiesAndPassedLimits) {
  // One complete part whose trailing line break starts the next delimiter, so copies can be joined
  // directly.
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n";
  const std::vector<Malformed> cases = {
      {"empty body", "", "multipart: unexpected end of body"},
      {"no delimiter at all", "just text", "multipart: unexpected end of body"},
      {"no closing delimiter", part, "multipart: unexpected end of body"},
      {"body ends in a part header", "--b\r\nContent-Disposition: form-",
       "multipart: unexpected end of body"},
      {"header line without colon", "--b\r\nno colon here\r\n\r\nx\r\n--b--",
       "multipart: malformed part header line"},
      {"blank before the colon", "--b\r\nName : v\r\n\r\nx\r\n--b--",
       "multipart: malformed part header line"},
      {"folded first line", "--b\r\n folded: v\r\n\r\nx\r\n--b--",
       "multipart: malformed part header line"},
      {"endless blanks after a boundary", "--b" + std::string(300, ' ') + "\r\n\r\n--b--",
       "multipart: malformed delimiter line"},
      {"header over its limit", "--b\r\nX: " + std::string(100, 'h') + "\r\n\r\n--b--",
       "multipart: part header too large", {.max_header_bytes = 64}},
      {"unfinished header over its limit", "--b\r\nX: " + std::string(100, 'h'),
       "multipart: part header too large", {.max_header_bytes = 64}},
      {"too many header fields", "--b\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n\r\n--b--",
       "multipart: too many part header fields", {.max_header_fields = 2}},
      {"too many parts", part + part + part + "--b--", "multipart: too many parts",
       {.max_parts = 2}},
  };
  // Each body must give the same error whole and byte by byte. The unfinished header of over 100
  // bytes against a limit of 64 has to report its size rather than an unexpected end, so the limit
  // must apply while the header is still arriving.
  for (const Malformed& c : cases) {
    EXPECT_EQ(parse("b", c.body, {}, c.limits).error, c.error) << c.what;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < c.body.size(); ++i) cuts.push_back(i);
    EXPECT_EQ(parse("b", c.body, cuts, c.limits).error, c.error) << c.what << " byte by byte";
  }
}

// The limits are inclusive: two parts pass with max_parts at 2, where the table above has three
// parts refused.
TEST(MultipartParser, LimitsAtTheirValuePass) {
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n";
  EXPECT_EQ(parse("b", part + part + "--b--", {}, {.max_parts = 2}).error, "");
  EXPECT_EQ(parse("b", "--b\r\nA: 1\r\nB: 2\r\n\r\n\r\n--b--", {}, {.max_header_fields = 2}).error,
            "");
}

TEST(MultipartParser, StopsAtTheHandlersFailureAndKeepsReportingIt) {
  Transcript handler;
  handler.fail_on_data = "multipart: message too large";
  MultipartParser parser("b", handler);
  // The data is not yet ended by a delimiter, but feed() already hands it to the handler and
  // returns the handler's failure.
  EXPECT_EQ(parser.feed("--b\r\n\r\nsome data"), "multipart: message too large");
  // This piece would properly close the body. The stored failure wins, here and in finish().
  EXPECT_EQ(parser.feed("\r\n--b--"), "multipart: message too large");
  EXPECT_EQ(parser.finish(), "multipart: message too large");
}

TEST(MultipartParser, IgnoresWhatFollowsTheClosingDelimiter) {
  Transcript handler;
  MultipartParser parser("b", handler);
  // The closing dashes are enough, with no line break needed after them.
  EXPECT_FALSE(parser.feed("--b--"));
  EXPECT_TRUE(parser.done());
  // Parsed as a part, this would fail for its header line without a colon, so success shows that
  // the bytes are skipped.
  EXPECT_FALSE(parser.feed("\r\n--b\r\nnot a header\r\n\r\n"));
  EXPECT_FALSE(parser.finish());
  EXPECT_EQ(handler.text, "");
}

}  // namespace
}  // namespace larch::context
