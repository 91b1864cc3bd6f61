#include "framework/fastcgi/record_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fastcgi/name_value.h"
#include "tests/support/fastcgi_client.h"

namespace larch::fastcgi {
namespace {

using larch::testing::fcgi_begin;
using larch::testing::fcgi_pair;
using larch::testing::fcgi_record;
using larch::testing::fcgi_stream;
namespace fcgi = larch::testing::fcgi;

struct Parsed {
  std::uint8_t type;
  std::uint16_t id;
  std::string content;
  bool operator==(const Parsed&) const = default;
};

// Every record of the message, fed in the given pieces; the pieces of each
// record's content joined.
std::vector<Parsed> parse_pieces(const std::vector<std::string_view>& pieces,
                                 bool* failed = nullptr) {
  RecordParser parser;
  std::vector<Parsed> records;
  for (std::string_view piece : pieces) {
    while (true) {
      const RecordParser::Step step = parser.parse(piece);
      EXPECT_LE(step.consumed, piece.size());
      piece.remove_prefix(step.consumed);
      if (step.event == RecordParser::Event::need_more) {
        EXPECT_TRUE(piece.empty());
        break;
      }
      if (step.event == RecordParser::Event::failed) {
        if (failed) *failed = true;
        return records;
      }
      if (step.event == RecordParser::Event::record) {
        records.push_back({parser.header().type, parser.header().request_id,
                           std::string(step.content.data(), step.content.size())});
      } else if (step.event == RecordParser::Event::header) {
        records.push_back({parser.header().type, parser.header().request_id, ""});
      } else if (step.event == RecordParser::Event::content) {
        records.back().content.append(step.content.data(), step.content.size());
      } else {
        EXPECT_EQ(records.back().content.size(), parser.header().content_length);
      }
    }
  }
  return records;
}

struct Message {
  const char* name;
  std::string bytes;
  std::vector<Parsed> records;
};

std::vector<Message> messages() {
  const std::string begin_body = fcgi_begin(1).substr(8);
  const std::string pairs = fcgi_pair("REQUEST_METHOD", "GET") + fcgi_pair("X", std::string(300, 'v'));
  return {
      {"begin request", fcgi_begin(1), {{fcgi::begin_request, 1, begin_body}}},
      {"empty record", fcgi_record(fcgi::params, 7, ""), {{fcgi::params, 7, ""}}},
      {"padding is skipped",
       fcgi_record(fcgi::stdin_stream, 2, "body", 4) + fcgi_record(fcgi::stdin_stream, 2, ""),
       {{fcgi::stdin_stream, 2, "body"}, {fcgi::stdin_stream, 2, ""}}},
      {"padding of an empty record", fcgi_record(fcgi::data, 3, "", 7), {{fcgi::data, 3, ""}}},
      {"a high request id and a long content",
       fcgi_record(fcgi::stdin_stream, 0xABCD, std::string(65535, 'z')),
       {{fcgi::stdin_stream, 0xABCD, std::string(65535, 'z')}}},
      {"params stream in pieces",
       fcgi_begin(5, false) + fcgi_stream(fcgi::params, 5, pairs, 100),
       {{fcgi::begin_request, 5, fcgi_begin(5, false).substr(8)},
        {fcgi::params, 5, pairs.substr(0, 100)},
        {fcgi::params, 5, pairs.substr(100, 100)},
        {fcgi::params, 5, pairs.substr(200, 100)},
        {fcgi::params, 5, pairs.substr(300)},
        {fcgi::params, 5, ""}}},
      {"management record and an unknown type",
       fcgi_record(fcgi::get_values, 0, fcgi_pair("FCGI_MPXS_CONNS", "")) +
           fcgi_record(200, 0, "?"),
       {{fcgi::get_values, 0, fcgi_pair("FCGI_MPXS_CONNS", "")}, {200, 0, "?"}}},
  };
}

TEST(RecordParser, ReadsEveryRecordWhole) {
  for (const Message& message : messages()) {
    SCOPED_TRACE(message.name);
    EXPECT_EQ(parse_pieces({message.bytes}), message.records);
  }
}

TEST(RecordParser, ReadsEveryRecordSplitAtEveryByteOffset) {
  for (const Message& message : messages()) {
    SCOPED_TRACE(message.name);
    const std::string_view bytes = message.bytes;
    // The long record is split at its interesting offsets only.
    const std::size_t step = bytes.size() > 4096 ? 997 : 1;
    for (std::size_t at = 0; at <= bytes.size(); at += step) {
      ASSERT_EQ(parse_pieces({bytes.substr(0, at), bytes.substr(at)}), message.records) << at;
    }
    std::vector<std::string_view> bytewise;
    for (std::size_t at = 0; at < bytes.size(); ++at) bytewise.push_back(bytes.substr(at, 1));
    EXPECT_EQ(parse_pieces(bytewise), message.records);
  }
}

TEST(RecordParser, FailsOnAnotherVersionAndStaysFailed) {
  const std::string record = fcgi_record(fcgi::params, 1, "abc", 0, 2);
  bool failed = false;
  EXPECT_TRUE(parse_pieces({record}, &failed).empty());
  EXPECT_TRUE(failed);

  RecordParser parser;
  ASSERT_EQ(parser.parse(record).event, RecordParser::Event::failed);
  EXPECT_EQ(parser.error(), "unsupported FastCGI version");
  EXPECT_EQ(parser.parse(fcgi_begin(1)).event, RecordParser::Event::failed);
}

TEST(RecordParser, AParamsStreamSplitAtEveryOffsetDecodesToTheSamePairs) {
  const std::string pairs = fcgi_pair("REQUEST_METHOD", "POST") +
                            fcgi_pair("HTTP_X_LONG", std::string(200, 'l')) +
                            fcgi_pair("QUERY_STRING", "", true);
  for (std::size_t at = 0; at <= pairs.size(); ++at) {
    const std::string message = fcgi_record(fcgi::params, 1, pairs.substr(0, at)) +
                                fcgi_record(fcgi::params, 1, pairs.substr(at)) +
                                fcgi_record(fcgi::params, 1, "");
    std::string stream;
    for (const Parsed& record : parse_pieces({message})) stream += record.content;
    std::vector<NameValue> decoded;
    ASSERT_TRUE(decode_pairs(stream, decoded)) << at;
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0].value, "POST");
    EXPECT_EQ(decoded[1].value, std::string(200, 'l'));
    EXPECT_EQ(decoded[2].name, "QUERY_STRING");
    EXPECT_EQ(decoded[2].value, "");
  }
}

}  // namespace
}  // namespace larch::fastcgi
