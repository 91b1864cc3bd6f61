#include "framework/core/header_name.h"

#include <gtest/gtest.h>

namespace larch::core {
namespace {

TEST(HeaderName, CanonicalFormUppersFirstLetterAndLettersAfterDash) {
  const struct {
    const char* name;
    const char* canonical;
  } cases[] = {
      {"content-type", "Content-Type"},
      {"CONTENT-LENGTH", "Content-Length"},
      {"x-forwarded-for", "X-Forwarded-For"},
      {"www-authenticate", "Www-Authenticate"},
      {"te", "Te"},
      {"-x", "-X"},
      {"a--b", "A--B"},
      {"x_y-1z", "X_y-1z"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_header_name(c.name), c.canonical) << c.name;
}

TEST(HeaderName, AssignReusesStorageOfTheTarget) {
  std::string out(64, 'x');
  const char* storage = out.data();
  assign_canonical_header_name(out, "accept-encoding-that-is-long-enough");
  EXPECT_EQ(out, "Accept-Encoding-That-Is-Long-Enough");
  EXPECT_EQ(out.data(), storage);
}

}  // namespace
}  // namespace larch::core
