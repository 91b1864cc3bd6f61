#include "framework/logs/access_log.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "framework/core/ascii_class.h"
#include "framework/core/path_clean.h"
#include "framework/logs/logger.h"

namespace larch::logs {
namespace {

using namespace std::chrono;

constexpr std::string_view month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Civil {
  int year;
  unsigned month, day;
  long hour, minute, second;
  long nanosecond;
};

// The zero time (year 1) lies outside what a nanosecond time point holds.
constexpr Civil zero_civil{1, 1, 1, 0, 0, 0, 0};

Civil civil_of(const core::Time& time) {
  const auto local = time.at + seconds(time.utc_offset_seconds);
  const auto day_start = floor<days>(local);
  const year_month_day date(day_start);
  const auto in_day = local - day_start;
  const auto secs = duration_cast<seconds>(in_day).count();
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          secs / 3600,
          secs / 60 % 60,
          secs % 60,
          static_cast<long>((in_day - seconds(secs)).count())};
}

void append_number(std::string& out, long value, int width) {
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%0*ld", width, value);
  out.append(digits, static_cast<std::size_t>(n));
}

// "19/Dec/2026 04:04:07"
void append_apache_time(std::string& out, const Civil& c) {
  append_number(out, c.day, 2);
  out += '/';
  out += month_names[c.month - 1];
  out += '/';
  append_number(out, c.year, 4);
  out += ' ';
  append_number(out, c.hour % 12 == 0 ? 12 : c.hour % 12, 2);
  out += ':';
  append_number(out, c.minute, 2);
  out += ':';
  append_number(out, c.second, 2);
}

// "2026-12-19T16:04:07.1234Z", "...+01:00"
std::string rfc3339(const Civil& c, int utc_offset_seconds) {
  std::string out;
  append_number(out, c.year, 4);
  out += '-';
  append_number(out, c.month, 2);
  out += '-';
  append_number(out, c.day, 2);
  out += 'T';
  append_number(out, c.hour, 2);
  out += ':';
  append_number(out, c.minute, 2);
  out += ':';
  append_number(out, c.second, 2);
  if (c.nanosecond != 0) {
    std::string fraction;
    append_number(fraction, c.nanosecond, 9);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  if (utc_offset_seconds == 0) {
    out += 'Z';
  } else {
    const int magnitude = utc_offset_seconds < 0 ? -utc_offset_seconds : utc_offset_seconds;
    out += utc_offset_seconds < 0 ? '-' : '+';
    append_number(out, magnitude / 3600, 2);
    out += ':';
    append_number(out, magnitude / 60 % 60, 2);
  }
  return out;
}

void append_request(std::string& out, const AccessRecord& r) {
  out += r.request_method;
  out += ' ';
  out += r.request_uri;
  out += ' ';
  out += r.server_protocol;
}

void append_apache_line(std::string& out, const AccessRecord& r) {
  out += r.remote_addr;
  out += " - - [";
  append_apache_time(out, r.request_time ? civil_of(*r.request_time) : zero_civil);
  out += "] \"";
  append_request(out, r);
  out += ' ';
  out += std::to_string(r.status);
  out += ' ';
  out += std::to_string(r.body_bytes_sent);
  out += "\" ";
  char seconds_text[64];
  const int n = std::snprintf(seconds_text, sizeof seconds_text, "%.6f",
                              duration<double>(r.elapsed_time).count());
  out.append(seconds_text, static_cast<std::size_t>(n));
  out += ' ';
  out += r.http_referrer;
  out += ' ';
  out += r.http_user_agent;
}

void append_json_line(std::string& out, const AccessRecord& r) {
  nlohmann::ordered_json line;
  std::string request;
  append_request(request, r);
  line["remote_addr"] = r.remote_addr;
  line["request_time"] =
      r.request_time ? rfc3339(civil_of(*r.request_time), r.request_time->utc_offset_seconds)
                     : rfc3339(zero_civil, 0);
  line["request_method"] = r.request_method;
  line["request"] = request;
  line["server_protocol"] = r.server_protocol;
  line["host"] = r.host;
  line["status"] = r.status;
  line["body_bytes_sent"] = r.body_bytes_sent;
  line["elapsed_time"] = r.elapsed_time.count();
  line["http_referrer"] = r.http_referrer;
  line["http_user_agent"] = r.http_user_agent;
  line["remote_user"] = r.remote_user;
  out += line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

using core::ascii::is_space;

void trim(std::string& text, std::size_t from) {
  std::size_t end = text.size();
  while (end > from && is_space(text[end - 1])) --end;
  text.resize(end);
  std::size_t start = from;
  while (start < text.size() && is_space(text[start])) ++start;
  text.erase(from, start - from);
}

}  // namespace

core::Time local_time(system_clock::time_point when) {
  const std::time_t second = system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&second, &local);
  return {time_point_cast<nanoseconds>(when), static_cast<int>(local.tm_gmtoff)};
}

bool is_static_path(std::string_view path,
                    const std::map<std::string, std::string>& static_mapping) {
  thread_local std::string buffer;
  const std::string_view cleaned = core::clean_path(path, buffer);
  if (cleaned == "/favicon.ico" || cleaned == "/robots.txt") return true;
  for (const auto& [prefix, directory] : static_mapping) {
    if (cleaned.starts_with(prefix)) return true;
  }
  return false;
}

void append_access_line(std::string& out, const AccessRecord& record, std::string_view format) {
  const std::size_t start = out.size();
  if (format == "APACHE_FORMAT") {
    append_apache_line(out, record);
  } else {
    append_json_line(out, record);
  }
  trim(out, start);
}

void log_access(const AccessRecord& record, std::string_view format, SourceLocation where) {
  thread_local std::string line;
  line.clear();
  append_access_line(line, record, format);
  logger().write_unfiltered(Message(std::string_view(line), where));
}

}  // namespace larch::logs
