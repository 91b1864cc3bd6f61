#include "tests/soak/traffic.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "tests/soak/raw_http.h"

namespace larch::soak {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view boundary = "soakboundary7d1";
constexpr std::string_view old_date = "Sun, 06 Nov 1994 08:49:37 GMT";

// Letters to fill bodies with: they never spell the multipart boundary.
const std::string& filler() {
  static const std::string text = [] {
    std::string out(1 << 20, 'a');
    std::minstd_rand random(7);
    for (char& c : out) c = static_cast<char>('a' + random() % 26);
    return out;
  }();
  return text;
}

std::string form_body(std::size_t size) {
  if (size < 2) return std::string(size, 'a');
  return "a=" + filler().substr(0, std::min(size - 2, filler().size()));
}

std::string multipart_body(std::size_t file_size) {
  std::string body = "--";
  body.append(boundary).append("\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n--");
  body.append(boundary).append(
      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n");
  body.append(filler().substr(0, file_size)).append("\r\n--").append(boundary).append("--\r\n");
  return body;
}

std::string post_head(std::string_view target, std::string_view type, std::string_view framing,
                      bool close) {
  std::string head = "POST ";
  head.append(target).append(" HTTP/1.1\r\nHost: localhost\r\nContent-Type: ").append(type);
  head.append("\r\n").append(framing);
  if (close) head.append("Connection: close\r\n");
  head.append("\r\n");
  return head;
}

std::string with_length(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n";
}

std::string chunked(std::string_view body, std::mt19937& random) {
  std::string out;
  while (!body.empty()) {
    const std::size_t size =
        std::min(body.size(), std::uniform_int_distribution<std::size_t>(1, 8192)(random));
    char line[32];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    out.append(line).append(body.substr(0, size)).append("\r\n");
    body.remove_prefix(size);
  }
  return out + "0\r\n\r\n";
}

std::uint32_t micros_since(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

void record_error(Tally& tally, Kind kind, const std::string& what) {
  ++tally.errors;
  if (tally.error_samples.size() < 10) tally.error_samples.push_back(std::string(kind_name(kind)) + ": " + what);
}

// Whether the answer is the expected one; a mismatch is an error.
bool check(Tally& tally, Kind kind, std::string_view what, const std::optional<Answer>& answer,
           const Expected& expected, bool head_request = false) {
  const std::string name(what);
  if (!answer) {
    record_error(tally, kind, name + ": no answer");
    return false;
  }
  if (answer->status != expected.status) {
    record_error(tally, kind,
                 name + ": status " + std::to_string(answer->status) + " instead of " +
                     std::to_string(expected.status));
    return false;
  }
  if (head_request) {
    const auto length = answer->field("content-length");
    if (length && *length != std::to_string(expected.body.size())) {
      record_error(tally, kind, name + ": HEAD Content-Length " + *length);
      return false;
    }
    return true;
  }
  if (answer->body != expected.body) {
    record_error(tally, kind,
                 name + ": a body of " + std::to_string(answer->body.size()) +
                     " bytes, not the expected " + std::to_string(expected.body.size()));
    return false;
  }
  return true;
}

}  // namespace

const char* kind_name(Kind kind) {
  static constexpr const char* names[kind_count] = {
      "keep-alive",      "Connection: close", "pipelined burst", "HTTP/1.0",
      "Content-Length body", "chunked body", "multipart upload", "byte ranges",
      "conditional",     "malformed head",  "oversized head",  "stops reading",
      "vanishes mid-request"};
  return names[static_cast<std::size_t>(kind)];
}

void Tally::merge(const Tally& other) {
  for (std::size_t i = 0; i < kind_count; ++i) by_kind[i] += other.by_kind[i];
  errors += other.errors;
  for (const std::string& sample : other.error_samples) {
    if (error_samples.size() < 10) error_samples.push_back(sample);
  }
  for (const auto& [status, count] : other.malformed_by_status) malformed_by_status[status] += count;
  latencies_us.insert(latencies_us.end(), other.latencies_us.begin(), other.latencies_us.end());
}

const std::string& Traffic::some_page() {
  auto it = refs_.pages.begin();
  std::advance(it, static_cast<long>(below(refs_.pages.size())));
  return it->first;
}

void Traffic::run_one(Tally& tally) {
  // Weights: mostly well-formed traffic, with every kind of trouble mixed in.
  static constexpr int weights[kind_count] = {20, 8, 8, 4, 6, 5, 3, 6, 4, 4, 1, 2, 4};
  static constexpr int total = [] {
    int sum = 0;
    for (int weight : weights) sum += weight;
    return sum;
  }();
  int pick = static_cast<int>(below(total));
  std::size_t kind = 0;
  while (pick >= weights[kind]) pick -= weights[kind++];
  ++tally.by_kind[kind];
  switch (static_cast<Kind>(kind)) {
    case Kind::keep_alive: return keep_alive(tally);
    case Kind::close: return close(tally);
    case Kind::pipelined: return pipelined(tally);
    case Kind::http10: return http10(tally);
    case Kind::post_length: return post(tally, false);
    case Kind::post_chunked: return post(tally, true);
    case Kind::upload: return upload(tally);
    case Kind::range: return range(tally);
    case Kind::conditional: return conditional(tally);
    case Kind::malformed: return malformed(tally);
    case Kind::oversized: return oversized(tally);
    case Kind::stop_reading: return stop_reading(tally);
    case Kind::vanish: return vanish(tally);
  }
}

void Traffic::keep_alive(Tally& tally) {
  Connection connection(port_);
  const std::size_t count = 1 + below(20);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& target = some_page();
    // The pages answer only GET; HEAD is for the static files.
    const bool head = target.starts_with("/static/") && below(4) == 0;
    std::string request = get(target);
    if (head) request.replace(0, 3, "HEAD");
    const auto start = Clock::now();
    if (!connection.send_all(request)) return record_error(tally, Kind::keep_alive, "send failed");
    if (!check(tally, Kind::keep_alive, target, read_answer(connection, head), refs_.pages.at(target), head)) return;
    tally.latencies_us.push_back(micros_since(start));
  }
}

void Traffic::close(Tally& tally) {
  Connection connection(port_);
  const std::string& target = some_page();
  const auto start = Clock::now();
  connection.send_all(get(target, "Connection: close\r\n"));
  if (!check(tally, Kind::close, target, read_answer(connection), refs_.pages.at(target))) return;
  tally.latencies_us.push_back(micros_since(start));
  if (!connection.closed_by_peer()) record_error(tally, Kind::close, "connection left open");
}

void Traffic::pipelined(Tally& tally) {
  Connection connection(port_);
  std::vector<const std::string*> targets;
  std::string burst;
  for (std::size_t i = 2 + below(15); i > 0; --i) {
    targets.push_back(&some_page());
    burst += get(*targets.back());
  }
  const auto start = Clock::now();
  if (!connection.send_all(burst)) return record_error(tally, Kind::pipelined, "send failed");
  for (const std::string* target : targets) {
    if (!check(tally, Kind::pipelined, *target, read_answer(connection), refs_.pages.at(*target))) return;
    tally.latencies_us.push_back(micros_since(start));
  }
}

void Traffic::http10(Tally& tally) {
  Connection connection(port_);
  const std::string& target = some_page();
  const auto start = Clock::now();
  connection.send_all("GET " + target + " HTTP/1.0\r\n\r\n");
  if (!check(tally, Kind::http10, target, read_answer(connection), refs_.pages.at(target))) return;
  tally.latencies_us.push_back(micros_since(start));
  if (!connection.closed_by_peer()) record_error(tally, Kind::http10, "connection left open");
}

// A body over MaxMemory is refused with 413 and its connection closed; a
// smaller one reaches the page, which allows GET only, and the connection
// serves a next request.
void Traffic::post(Tally& tally, bool in_chunks) {
  const Kind kind = in_chunks ? Kind::post_chunked : Kind::post_length;
  const std::size_t size = below(4) == 0 ? refs_.max_memory + 1 + below(refs_.max_memory)
                                         : below(refs_.max_memory + 1);
  const bool too_large = size > refs_.max_memory;
  const std::string body = form_body(size);
  Connection connection(port_);
  const std::string framing = in_chunks ? "Transfer-Encoding: chunked\r\n" : with_length(body);
  const auto start = Clock::now();
  connection.send_all(post_head("/", "application/x-www-form-urlencoded", framing, too_large) +
                      (in_chunks ? chunked(body, random_) : body));
  const Expected& expected = too_large ? refs_.too_large : refs_.not_allowed;
  if (!check(tally, kind, "POST / of " + std::to_string(size) + " bytes", read_answer(connection), expected)) return;
  tally.latencies_us.push_back(micros_since(start));
  if (too_large) return;
  connection.send_all(get("/"));
  check(tally, kind, "GET / after a POST", read_answer(connection), refs_.pages.at("/"));
}

void Traffic::upload(Tally& tally) {
  const std::string body = multipart_body(refs_.max_memory + 1 + below(4 * refs_.max_memory));
  Connection connection(port_);
  const std::string type = "multipart/form-data; boundary=" + std::string(boundary);
  const auto start = Clock::now();
  connection.send_all(post_head("/", type, with_length(body), false) + body);
  if (!check(tally, Kind::upload, "upload", read_answer(connection), refs_.not_allowed)) return;
  tally.latencies_us.push_back(micros_since(start));
  connection.send_all(get("/fortnite"));
  check(tally, Kind::upload, "GET /fortnite after an upload", read_answer(connection),
        refs_.pages.at("/fortnite"));
}

void Traffic::range(Tally& tally) {
  const std::string& big = refs_.big;
  const std::string size = std::to_string(big.size());
  auto some_range = [&](std::size_t from, std::size_t to) {  // within [from, to)
    const std::size_t first = from + below(to - from);
    const std::size_t last = first + below(std::min<std::size_t>(to - first, 100000));
    return std::pair(first, last);
  };
  Connection connection(port_);
  const auto start = Clock::now();
  if (below(3) == 0) {
    const auto [a_first, a_last] = some_range(0, big.size() / 2);
    const auto [b_first, b_last] = some_range(big.size() / 2 + 1, big.size());
    connection.send_all(get("/static/soak/big.bin", "Range: bytes=" + std::to_string(a_first) + "-" +
                                                        std::to_string(a_last) + "," +
                                                        std::to_string(b_first) + "-" +
                                                        std::to_string(b_last) + "\r\n"));
    auto answer = read_answer(connection);
    if (!answer || answer->status != 206 ||
        !answer->field("content-type").value_or("").starts_with("multipart/byteranges; boundary=")) {
      return record_error(tally, Kind::range, "two ranges: not a multipart 206 answer");
    }
    // Each part: its fields, Content-Range among them, then the bytes.
    std::size_t at = 0;
    for (auto [first, last] : {std::pair(a_first, a_last), std::pair(b_first, b_last)}) {
      const std::string range = "Content-Range: bytes " + std::to_string(first) + "-" +
                                std::to_string(last) + "/" + size + "\r\n";
      at = answer->body.find(range, at);
      const std::size_t bytes_at = at == std::string::npos ? at : answer->body.find("\r\n\r\n", at);
      if (bytes_at == std::string::npos ||
          answer->body.compare(bytes_at + 4, last - first + 1, big, first, last - first + 1) != 0) {
        return record_error(tally, Kind::range, "two ranges: a part is missing or wrong");
      }
      at = bytes_at + 4 + (last - first + 1);
    }
  } else {
    const auto [first, last] = some_range(0, big.size());
    const bool suffix = below(3) == 0;
    const std::string spec = suffix ? "-" + std::to_string(big.size() - first)
                                    : std::to_string(first) + "-" + std::to_string(last);
    const std::size_t end = suffix ? big.size() - 1 : last;
    connection.send_all(get("/static/soak/big.bin", "Range: bytes=" + spec + "\r\n"));
    const Expected expected{206, big.substr(first, end - first + 1)};
    auto answer = read_answer(connection);
    if (!check(tally, Kind::range, "Range bytes=" + spec, answer, expected)) return;
    const std::string content_range =
        "bytes " + std::to_string(first) + "-" + std::to_string(end) + "/" + size;
    if (answer->field("content-range") != content_range) {
      return record_error(tally, Kind::range, "Content-Range " + answer->field("content-range").value_or("none"));
    }
  }
  tally.latencies_us.push_back(micros_since(start));
}

void Traffic::conditional(Tally& tally) {
  struct Case {
    std::string fields;
    Expected expected;
  };
  const Case cases[] = {
      {"If-Modified-Since: " + refs_.last_modified + "\r\n", {304, ""}},
      {"If-Unmodified-Since: " + std::string(old_date) + "\r\n", {412, ""}},
      {"Range: bytes=0-9\r\nIf-Range: " + std::string(old_date) + "\r\n", {200, refs_.big}},
      {"Range: bytes=" + std::to_string(refs_.big.size() + 10) + "-\r\n",
       {416, "invalid range: failed to overlap\n"}},
  };
  const Case& c = cases[below(std::size(cases))];
  Connection connection(port_);
  const auto start = Clock::now();
  connection.send_all(get("/static/soak/big.bin", c.fields));
  if (!check(tally, Kind::conditional, c.fields.substr(0, c.fields.find(':')), read_answer(connection), c.expected)) return;
  tally.latencies_us.push_back(micros_since(start));
}

void Traffic::malformed(Tally& tally) {
  static const std::string heads[] = {
      "GARBAGE\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 12abc\r\n\r\n",
      "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\n folded: line\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\rBad: y\r\n\r\n",
      "GET / HTTP/1.1\r\n\r\n",
      "GET /a b HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET / HTTP/x.y\r\nHost: x\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nBad Name: y\r\n\r\n",
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n",
  };
  std::string head;
  if (below(4) == 0) {
    // Random bytes, ended so that the server has a whole head to judge.
    for (std::size_t i = 1 + below(200); i > 0; --i) head += static_cast<char>(below(256));
    head += "\r\n\r\n";
  } else {
    head = heads[below(std::size(heads))];
  }
  Connection connection(port_);
  connection.send_all(head);
  auto answer = read_answer(connection);
  if (!answer) {
    // Closed without an answer is counted; still open is a hang.
    ++tally.malformed_by_status[connection.closed_by_peer() ? 0 : -1];
    return;
  }
  ++tally.malformed_by_status[answer->status];
  if (!connection.closed_by_peer()) ++tally.malformed_by_status[-1];
}

void Traffic::oversized(Tally& tally) {
  Connection connection(port_);
  // Past the 1 MiB + 4 KiB bound on the head.
  static const std::string big_field(1060000, 'b');
  connection.send_all("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + big_field + "\r\n\r\n");
  auto answer = read_answer(connection);
  ++tally.malformed_by_status[answer ? answer->status : 0];
}

void Traffic::stop_reading(Tally& tally) {
  (void)tally;
  Connection connection(port_);
  connection.send_all(get("/static/soak/big.bin") + get("/static/soak/big.bin"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300 + below(1200)));
  if (below(2) == 0) connection.reset();
}

void Traffic::vanish(Tally& tally) {
  (void)tally;
  Connection connection(port_);
  switch (below(4)) {
    case 0:
      connection.send_all("GET /fortnite HTTP/1.1\r\nHost: lo");
      break;
    case 1: {
      const std::string body = form_body(100000);
      connection.send_all(post_head("/", "application/x-www-form-urlencoded", with_length(body), false) +
                          body.substr(0, 5000));
      break;
    }
    case 2: {
      // Far enough into an upload that its file is on disk.
      const std::string body = multipart_body(4 * refs_.max_memory);
      const std::string type = "multipart/form-data; boundary=" + std::string(boundary);
      connection.send_all(post_head("/", type, with_length(body), false) +
                          body.substr(0, 2 * refs_.max_memory));
      std::this_thread::sleep_for(20ms);
      break;
    }
    default:
      connection.send_all(get("/") + "GET /fortn");
      break;
  }
  if (below(2) == 0) connection.reset();
}

}  // namespace larch::soak
