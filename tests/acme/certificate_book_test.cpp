#include "framework/acme/certificate_book.h"

#include <gtest/gtest.h>

#include "framework/acme/validation_certificate.h"

namespace larch::acme {
namespace {

using namespace std::chrono_literals;
using Clock = CertificateBook::Clock;

class CertificateBookTest : public ::testing::Test {
 protected:
  // Valid from a day ago for seven days.
  const SharedCertifiedKey certificate =
      std::make_shared<const CertifiedKey>(validation_certificate("a.example", "t.k"));
  const Clock::time_point now = Clock::now();
  CertificateBook book{RetrySchedule{60s, 3600s}};
  int resumed = 0;

  std::unique_ptr<http::CertificateChooser::Waiting> wait(const std::string& name) {
    return book.when_ready(name, [this] { ++resumed; });
  }
};

TEST_F(CertificateBookTest, TheFirstHandshakeAsksForOneOrderAndEveryOtherWaitsForIt) {
  const CertificateBook::Lookup first = book.lookup("a.example", now);
  EXPECT_TRUE(first.pending);
  EXPECT_TRUE(first.start_order);
  const CertificateBook::Lookup second = book.lookup("a.example", now);
  EXPECT_TRUE(second.pending);
  EXPECT_FALSE(second.start_order);
  const auto waiting_first = wait("a.example");
  const auto waiting_second = wait("a.example");
  EXPECT_EQ(resumed, 0);

  book.installed("a.example", certificate, now + 24h);
  EXPECT_EQ(resumed, 2);
  EXPECT_EQ(book.lookup("a.example", now).certificate, certificate);
  // Nothing under way: a late waiter goes on at once.
  EXPECT_EQ(wait("a.example"), nullptr);
  EXPECT_EQ(resumed, 3);
}

TEST_F(CertificateBookTest, AWaiterThatWentAwayIsNotCalledBack) {
  book.lookup("a.example", now);
  { const auto gone = wait("a.example"); }
  const auto staying = wait("a.example");
  book.installed("a.example", certificate, now + 24h);
  EXPECT_EQ(resumed, 1);
}

TEST_F(CertificateBookTest, AFailedOrderRefusesWithItsReasonUntilTheWaitIsOver) {
  book.lookup("a.example", now);
  const auto waiting = wait("a.example");
  EXPECT_EQ(book.failed("a.example", "acme: order refused", now), 60s);
  EXPECT_EQ(resumed, 1);
  const CertificateBook::Lookup during = book.lookup("a.example", now + 30s);
  EXPECT_FALSE(during.pending);
  EXPECT_EQ(during.refusal,
            "acme: no certificate for \"a.example\": acme: order refused; next attempt in 30s");
  EXPECT_EQ(book.failures("a.example"), 1);

  const CertificateBook::Lookup after = book.lookup("a.example", now + 61s);
  EXPECT_TRUE(after.start_order);
  EXPECT_EQ(book.failed("a.example", "again", now + 61s, 300s), 300s);
  EXPECT_EQ(book.failures("a.example"), 2);
  EXPECT_EQ(book.failed("a.example", "and again", now + 400s), 240s);
}

TEST_F(CertificateBookTest, RenewalsFallDueOnceAndAFailedOneKeepsTheCertificate) {
  book.installed("a.example", certificate, now + 1h);
  book.installed("b.example", certificate, now + 2h);
  EXPECT_EQ(book.next_renewal(), now + 1h);
  EXPECT_TRUE(book.take_due_renewals(now).empty());
  EXPECT_EQ(book.take_due_renewals(now + 1h), std::vector<std::string>{"a.example"});
  // Under way: not due again, and the handshakes are still served.
  EXPECT_TRUE(book.take_due_renewals(now + 1h).empty());
  EXPECT_EQ(book.next_renewal(), now + 2h);
  EXPECT_EQ(book.lookup("a.example", now + 1h).certificate, certificate);

  EXPECT_EQ(book.failed("a.example", "acme: timed out", now + 1h), 60s);
  EXPECT_EQ(book.lookup("a.example", now + 1h).certificate, certificate);
  EXPECT_EQ(book.next_renewal(), now + 1h + 60s);
  EXPECT_EQ(book.take_due_renewals(now + 1h + 60s), std::vector<std::string>{"a.example"});
}

TEST_F(CertificateBookTest, AnExpiredCertificateIsOrderedAfresh) {
  book.installed("a.example", certificate, certificate->not_after());
  const CertificateBook::Lookup lookup = book.lookup("a.example", certificate->not_after());
  EXPECT_EQ(lookup.certificate, nullptr);
  EXPECT_TRUE(lookup.start_order);
}

}  // namespace
}  // namespace larch::acme
