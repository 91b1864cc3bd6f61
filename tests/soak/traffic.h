#pragma once
// The kinds of traffic of the soak run, each a short exchange on fresh
// connections that checks every answer to a well-formed request against
// the answer it must be, and tallies the rest.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace larch::soak {

enum class Kind : std::uint8_t {
  keep_alive,     // several requests one after another on one connection
  close,          // one request with "Connection: close"
  pipelined,      // a burst of requests in one write, then the answers
  http10,         // HTTP/1.0 without Host
  post_length,    // a form body with Content-Length, some over MaxMemory
  post_chunked,   // the same in chunks
  upload,         // multipart, its file larger than MaxMemory
  range,          // one or several byte ranges of a large static file
  conditional,    // If-Modified-Since, If-Unmodified-Since, If-Range
  malformed,      // a head that cannot be parsed
  oversized,      // a head longer than the limit
  stop_reading,   // asks for a large file and reads nothing
  vanish,         // goes away in the middle of a head, a body or an upload
};
inline constexpr std::size_t kind_count = 13;
const char* kind_name(Kind kind);

struct Expected {
  int status = 0;
  std::string body;
};

// What the well-formed requests must get, learnt from single requests to
// the quiet server before the load, and the static files that the run wrote.
struct References {
  std::map<std::string, Expected> pages;  // by target, GET
  Expected not_allowed;                   // POST "/" with a small body
  Expected too_large;                     // POST "/" with a body over MaxMemory
  std::string big;                        // static/soak/big.bin
  std::string last_modified;              // of big.bin
  std::size_t max_memory = 0;
};

struct Tally {
  std::array<long, kind_count> by_kind{};
  long errors = 0;
  std::vector<std::string> error_samples;  // the first few, for the report
  std::map<int, long> malformed_by_status;  // 0: closed without an answer
  std::vector<std::uint32_t> latencies_us;  // of the checked answers

  void merge(const Tally& other);
};

class Traffic {
 public:
  Traffic(int port, const References& references, std::uint32_t seed)
      : port_(port), refs_(references), random_(seed) {}

  // One exchange of a kind chosen at random, counted in the tally.
  void run_one(Tally& tally);

 private:
  using Clock = std::chrono::steady_clock;

  void keep_alive(Tally& tally);
  void close(Tally& tally);
  void pipelined(Tally& tally);
  void http10(Tally& tally);
  void post(Tally& tally, bool chunked);
  void upload(Tally& tally);
  void range(Tally& tally);
  void conditional(Tally& tally);
  void malformed(Tally& tally);
  void oversized(Tally& tally);
  void stop_reading(Tally& tally);
  void vanish(Tally& tally);

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  const std::string& some_page();

  int port_;
  const References& refs_;
  std::mt19937 random_;
};

}  // namespace larch::soak
