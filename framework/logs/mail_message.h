#pragma once
// The mail that the "smtp" output sends for one record: the header fields
// Date, From, To, Subject and the MIME ones, then the record as a UTF-8
// text body in base64, so that any line length and any bytes pass. No
// header value may hold a line break: the subject is cut at its first CR or
// LF, and the configuration refuses addresses that hold one.
//
//   Subject: disk full                        (printable ASCII as it is)
//   Subject: =?utf-8?b?...?=                  (else encoded words, folded)

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace larch::logs {

struct MailHeaders {
  std::chrono::system_clock::time_point date;
  std::string_view from;
  std::span<const std::string> to;
  std::string_view subject;
};

std::string mail_message(const MailHeaders& headers, std::string_view body);

// `configured` when not empty, else the first line of the record's text.
std::string_view mail_subject(std::string_view configured, std::string_view record_text);

// The address as the SMTP envelope wants it: "ops@x" and "Ops <ops@x>"
// both give "<ops@x>".
std::string envelope_address(std::string_view address);

bool has_line_break(std::string_view text);

}  // namespace larch::logs
