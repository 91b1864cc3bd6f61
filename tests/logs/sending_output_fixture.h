#pragma once
// The fixture of the tests of the outputs that send from a thread of their
// own ("smtp", "slack", "jianliao") to a recording peer on loopback, and
// the certificates such a peer serves TLS with: "server", issued for
// 127.0.0.1 by the authority "ca", and "untrusted", self-signed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "framework/logs/background_output.h"
#include "framework/logs/curl_transfer.h"
#include "tests/logs/log_test_support.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_certificates.h"

#define ASSERT_STARTED(sink) ASSERT_TRUE((sink).started()) << (sink).failure()

namespace larch::logs::testing {

class SendingOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_time_zone("UTC");
    const auto authority = larch::testing::make_authority("larch test authority");
    authority.save(certificates_.path(), "ca");
    larch::testing::issue_certificate(authority, "localhost").save(certificates_.path(), "server");
    larch::testing::make_self_signed("localhost").save(certificates_.path(), "untrusted");
  }

  // The peer's options that make it serve TLS with the certificate `stem`.
  std::vector<std::string> tls(const std::string& stem = "server") const {
    return {"--tls", certificates_.file(stem + ".crt"), certificates_.file(stem + ".key")};
  }
  TransferOptions trusting_the_test_authority() const {
    TransferOptions options;
    options.ca_file = certificates_.file("ca.crt");
    return options;
  }

  // A record at level 3, made at `when_`, with the time header
  // "2026/12/19 16:04:07.123 ".
  void write(Output& out, const std::string& base_text) {
    TestRecord r(3, when_, base_text);
    ASSERT_EQ(out.write(r.record), std::nullopt);
  }
  // Waits until the output has sent everything and heard the answers.
  static void settle(Output& out) {
    out.flush(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  }
  // Sends one record and returns what the output reported on standard error.
  std::string send_one(Output& out, const std::string& base_text) {
    CapturedOutput err(STDERR_FILENO);
    write(out, base_text);
    settle(out);
    out.close();
    return err.text();
  }

  TempDir certificates_;
  const std::chrono::system_clock::time_point when_ = local(2026, 12, 19, 16, 4, 7, 123);
};

}  // namespace larch::logs::testing
