#include "framework/admin/metrics_page.h"

#include <gtest/gtest.h>

namespace larch::admin {
namespace {

using std::chrono::nanoseconds;

TEST(MetricsPageTest, EscapesLabelValuesAsTheFormatRequires) {
  struct Case {
    std::string_view value;
    std::string_view written;
  };
  const Case cases[] = {
      {"/plain/path", "/plain/path"},
      {R"(/a"b)", R"(/a\"b)"},
      {R"(/a\b)", R"(/a\\b)"},
      {"/a\nb", R"(/a\nb)"},
      {"/caf\xc3\xa9", "/caf\xc3\xa9"},
      {"/bad\xff", "/bad\xef\xbf\xbd"},
      {std::string_view("/nul\0x", 6), std::string_view("/nul\0x", 6)},
  };
  for (const Case& c : cases) {
    std::string out;
    append_label_value(out, c.value);
    EXPECT_EQ(out, c.written) << c.value;
  }
}

TEST(MetricsPageTest, WritesEachFamilyOnceWithASamplePerRow) {
  const std::vector<stats::StatsRow> rows = {
      {"GET", "/", "Main", 3, nanoseconds(1'500'000'000), nanoseconds(250'000'000),
       nanoseconds(1'000'000'000)},
      {"POST", "/x\"", "(none)", 1, nanoseconds(2'000), nanoseconds(2'000), nanoseconds(2'000)},
  };
  const std::string text = metrics_text(
      rows, {.resident_memory_bytes = 4096, .open_fds = 12, .start_time_seconds = std::nullopt});
  const std::string_view expected_lines[] = {
      "# TYPE larch_http_requests_total counter\n",
      "larch_http_requests_total{method=\"GET\",path=\"/\",controller=\"Main\"} 3\n",
      "larch_http_requests_total{method=\"POST\",path=\"/x\\\"\",controller=\"(none)\"} 1\n",
      "# TYPE larch_http_request_duration_seconds_sum counter\n",
      "larch_http_request_duration_seconds_sum{method=\"GET\",path=\"/\",controller=\"Main\"} "
      "1.5\n",
      "# TYPE larch_http_request_duration_seconds_min gauge\n",
      "larch_http_request_duration_seconds_min{method=\"GET\",path=\"/\",controller=\"Main\"} "
      "0.25\n",
      "larch_http_request_duration_seconds_min{method=\"POST\",path=\"/"
      "x\\\"\",controller=\"(none)\"} "
      "2e-06\n",
      "# TYPE larch_http_request_duration_seconds_max gauge\n",
      "larch_http_request_duration_seconds_max{method=\"GET\",path=\"/\",controller=\"Main\"} 1\n",
      "# TYPE process_resident_memory_bytes gauge\nprocess_resident_memory_bytes 4096\n",
      "# TYPE process_open_fds gauge\nprocess_open_fds 12\n",
  };
  for (std::string_view line : expected_lines) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
  }
  EXPECT_EQ(text.find("process_start_time_seconds"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace larch::admin
