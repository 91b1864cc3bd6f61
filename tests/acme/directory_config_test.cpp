#include "framework/acme/directory_config.h"

#include <gtest/gtest.h>

#include "tests/settings/fixture.h"

namespace larch::acme {
namespace {

using larch::settings::testing::ScopedEnv;

TEST(DirectoryConfigTest, TheProductionDirectoryUnlessTheEnvironmentNamesAnother) {
  {
    const ScopedEnv directory("LARCH_ACME_DIRECTORY", std::nullopt);
    const ScopedEnv ca_file("LARCH_ACME_CA_FILE", std::nullopt);
    const DirectoryConfig config = directory_from_environment();
    EXPECT_EQ(config.url, "https://acme-v02.api.letsencrypt.org/directory");
    EXPECT_EQ(config.ca_file, "");
  }
  {
    const ScopedEnv directory("LARCH_ACME_DIRECTORY", "");
    EXPECT_EQ(directory_from_environment().url, default_directory_url);
  }
  const ScopedEnv directory("LARCH_ACME_DIRECTORY",
                                 "https://acme-staging-v02.api.letsencrypt.org/directory");
  const ScopedEnv ca_file("LARCH_ACME_CA_FILE", "/etc/ssl/staging.pem");
  const DirectoryConfig config = directory_from_environment();
  EXPECT_EQ(config.url, "https://acme-staging-v02.api.letsencrypt.org/directory");
  EXPECT_EQ(config.ca_file, "/etc/ssl/staging.pem");
}

}  // namespace
}  // namespace larch::acme
