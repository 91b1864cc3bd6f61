#include "framework/acme/challenge_responder.h"

#include <gtest/gtest.h>

#include "framework/acme/validation_certificate.h"
#include "tests/support/recording_writer.h"
#include "tests/support/test_request.h"

namespace larch::acme {
namespace {

using larch::testing::RecordingWriter;
using larch::testing::TestRequest;

TEST(ChallengeResponderTest, AnswersAnHttp01TokenUnderWayAndPassesEverythingElse) {
  ChallengeResponder responder;
  responder.add_http01("tok-en_1", "tok-en_1.thumb");
  struct Case {
    const char* method;
    const char* target;
    bool answered;
  };
  const Case cases[] = {
      {"GET", "/.well-known/acme-challenge/tok-en_1", true},
      {"GET", "/.well-known/acme-challenge/other", false},
      {"GET", "/.well-known/acme-challenge/", false},
      {"POST", "/.well-known/acme-challenge/tok-en_1", false},
      {"GET", "/", false},
      {"GET", "/static/.well-known/acme-challenge/tok-en_1", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.target);
    TestRequest request(test.method, test.target);
    RecordingWriter writer;
    EXPECT_EQ(responder.answer_http01(request.request, writer), test.answered);
    EXPECT_EQ(writer.touched(), test.answered);
    if (test.answered) {
      EXPECT_EQ(writer.body, "tok-en_1.thumb");
      EXPECT_EQ(writer.header().get("Content-Type"), "text/plain");
    }
  }
  responder.remove_http01("tok-en_1");
  TestRequest request("GET", "/.well-known/acme-challenge/tok-en_1");
  RecordingWriter writer;
  EXPECT_FALSE(responder.answer_http01(request.request, writer));
}

TEST(ChallengeResponderTest, KeepsAValidationCertificatePerHostUntilRemoved) {
  ChallengeResponder responder;
  const auto certificate =
      std::make_shared<const CertifiedKey>(validation_certificate("a.example", "t.k"));
  responder.add_tls_alpn01("a.example", certificate);
  EXPECT_EQ(responder.tls_alpn01("a.example"), certificate);
  EXPECT_EQ(responder.tls_alpn01("b.example"), nullptr);
  responder.remove_tls_alpn01("a.example");
  EXPECT_EQ(responder.tls_alpn01("a.example"), nullptr);
}

}  // namespace
}  // namespace larch::acme
