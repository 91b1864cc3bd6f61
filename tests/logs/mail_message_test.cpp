#include "framework/logs/mail_message.h"

#include <gtest/gtest.h>

#include <regex>

#include "framework/core/utf8.h"

namespace larch::logs {
namespace {

// The standard decoder, to look into encoded words.
std::string unbase64(std::string_view text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<unsigned>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xff);
    }
  }
  return out;
}

std::string header_block(const std::string& message) {
  return message.substr(0, message.find("\r\n\r\n") + 2);
}

TEST(MailMessageTest, WritesTheHeaderFieldsAndABase64Body) {
  const std::vector<std::string> to = {"ops@example.com", "Night <night@example.com>"};
  const std::string message =
      mail_message({std::chrono::sys_seconds(std::chrono::seconds(1798761599)), "larch@example.com",
                    to, "disk full"},
                   "line one\nline two\n");
  EXPECT_EQ(message,
            "Date: Thu, 31 Dec 2026 23:59:59 GMT\r\n"
            "From: larch@example.com\r\n"
            "To: ops@example.com, Night <night@example.com>\r\n"
            "Subject: disk full\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "\r\n"
            "bGluZSBvbmUNCmxpbmUgdHdvDQo=\r\n");  // "line one\r\nline two\r\n"

  // Mail lines are limited: a long record's body is wrapped at 76 characters.
  const std::string long_body = mail_message({{}, "a@b", to, "s"}, std::string(600, 'x'));
  const std::string body = long_body.substr(long_body.find("\r\n\r\n") + 4);
  std::size_t lines = 0;
  for (std::size_t at = 0, end; (end = body.find("\r\n", at)) != std::string::npos; at = end + 2) {
    EXPECT_LE(end - at, 76u);
    ++lines;
  }
  EXPECT_EQ(lines, 11u);  // 800 base64 characters
}

// Encoded words may be 75 characters at most and must each hold whole characters.
TEST(MailMessageTest, ALongOrNonAsciiSubjectBecomesFoldedEncodedWords) {
  const std::string subjects[] = {
      "[E]  " + std::string(1000, 'x'),
      "[E]  Größe " + std::string(60, 'u'),
      std::string(43, 'a') + "€€€€€€€€€€€€€€€€€€€€",  // a three-byte character at each cut
      "tab\there",
  };
  const std::regex word(R"(=\?utf-8\?b\?([A-Za-z0-9+/=]*)\?=)");
  for (const auto& subject : subjects) {
    const std::string head = header_block(mail_message({{}, "a@b", {}, subject}, "body"));
    const auto start = head.find("Subject: ") + 9;
    const std::string field = head.substr(start, head.find("\r\nMIME-Version") - start);
    std::string decoded;
    std::size_t words = 0;
    for (std::sregex_iterator at(field.begin(), field.end(), word), end; at != end; ++at) {
      EXPECT_LE(at->length(0), 75) << subject;
      const std::string part = unbase64((*at)[1].str());
      EXPECT_TRUE(core::is_valid_utf8(part)) << subject;
      decoded += part;
      ++words;
    }
    EXPECT_EQ(decoded, subject);
    EXPECT_GT(words, 0u) << subject;
    // Between the words only folding: a line break and a blank.
    std::string folds;
    for (std::size_t i = 1; i < words; ++i) folds += "\r\n ";
    EXPECT_EQ(std::regex_replace(field, word, ""), folds) << subject;
  }
}

TEST(MailMessageTest, EnvelopeAddressesAreTheAddressPartInBrackets) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ops@example.com", "<ops@example.com>"},
      {"Night Desk <night@example.com>", "<night@example.com>"},
      {"<ops@example.com>", "<ops@example.com>"},
      {"", "<>"},
  };
  for (const auto& [address, envelope] : cases) EXPECT_EQ(envelope_address(address), envelope);
}

}  // namespace
}  // namespace larch::logs
