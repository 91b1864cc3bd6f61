#include "framework/logs/mail_message.h"

#include "framework/core/base64.h"
#include "framework/core/http_time.h"
#include "framework/core/utf8.h"

namespace larch::logs {
namespace {

// 45 bytes make 60 base64 characters: an encoded word of 72, within the
// 75 that RFC 2047 allows.
constexpr std::size_t encoded_word_bytes = 45;
constexpr std::size_t plain_subject_limit = 900;  // well within a 998-byte header line
constexpr std::size_t base64_line = 76;

bool is_plain(std::string_view text) {
  if (text.size() > plain_subject_limit) return false;
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Encoded words hold whole characters, so chunks end at rune boundaries.
void append_encoded_words(std::string& out, std::string_view text) {
  bool first = true;
  while (!text.empty()) {
    std::size_t size = 0;
    while (size < text.size()) {
      const std::size_t rune = core::decode_rune(text.substr(size)).size;
      if (size + rune > encoded_word_bytes && size > 0) break;
      size += rune;
    }
    if (!first) out += "\r\n ";
    out += "=?utf-8?b?";
    core::append_base64(out, text.substr(0, size));
    out += "?=";
    text.remove_prefix(size);
    first = false;
  }
}

// Text bodies are base64-encoded in their canonical form, with CRLF line ends.
std::string canonical_lines(std::string_view body) {
  std::string text;
  text.reserve(body.size() + body.size() / 32);
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) text += '\r';
    text += body[i];
  }
  return text;
}

}  // namespace

std::string mail_message(const MailHeaders& headers, std::string_view body) {
  std::string out = "Date: ";
  out += core::http_time(std::chrono::floor<std::chrono::seconds>(headers.date));
  out += "\r\nFrom: ";
  out += headers.from;
  out += "\r\nTo: ";
  for (std::size_t i = 0; i < headers.to.size(); ++i) {
    if (i > 0) out += ", ";
    out += headers.to[i];
  }
  out += "\r\nSubject: ";
  if (is_plain(headers.subject)) {
    out += headers.subject;
  } else {
    append_encoded_words(out, headers.subject);
  }
  out +=
      "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::string encoded = core::base64(canonical_lines(body));
  for (std::size_t at = 0; at < encoded.size(); at += base64_line) {
    out.append(encoded, at, base64_line);
    out += "\r\n";
  }
  return out;
}

std::string_view mail_subject(std::string_view configured, std::string_view record_text) {
  if (!configured.empty()) return configured;
  return record_text.substr(0, record_text.find_first_of("\r\n"));
}

std::string envelope_address(std::string_view address) {
  const auto open = address.rfind('<');
  if (open != std::string_view::npos) {
    const auto close = address.find('>', open);
    if (close != std::string_view::npos) address = address.substr(open + 1, close - open - 1);
  }
  return "<" + std::string(address) + ">";
}

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace larch::logs
