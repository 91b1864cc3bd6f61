#include "framework/media/compression_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larch::media {
namespace {

struct SettingsCase {
  const char* name;
  settings::Sections sections;
  const char* run_mode;
  std::int64_t min_length;
  int level;
  std::vector<std::string> methods;
};

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class ReadCompressionSettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(ReadCompressionSettingsTest, AppliesTheFallbacks) {
  const SettingsCase& c = GetParam();
  settings::Configuration configuration(c.sections);
  const CompressionSettings read = read_compression_settings(configuration, c.run_mode);
  EXPECT_EQ(read.min_length, c.min_length);
  EXPECT_EQ(read.level, c.level);
  EXPECT_EQ(read.methods, c.methods);
}

using Strings = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Keys, ReadCompressionSettingsTest,
    testing::Values(
        SettingsCase{"missing", {}, "prod", 20, 1, Strings{"GET"}},
        SettingsCase{"set",
                     {{"default",
                       {{"gzipminlength", "100"},
                        {"gzipcompresslevel", "9"},
                        {"includedmethods", "get;post"}}}},
                     "prod",
                     100,
                     9,
                     Strings{"GET", "POST"}},
        SettingsCase{"bounds",
                     {{"default", {{"gzipminlength", "0"}, {"gzipcompresslevel", "0"}}}},
                     "prod",
                     0,
                     0,
                     Strings{"GET"}},
        SettingsCase{"signed",
                     {{"default", {{"gzipminlength", "+30"}, {"gzipcompresslevel", "+5"}}}},
                     "prod",
                     30,
                     5,
                     Strings{"GET"}},
        SettingsCase{"out of range",
                     {{"default", {{"gzipminlength", "-5"}, {"gzipcompresslevel", "12"}}}},
                     "prod",
                     20,
                     1,
                     Strings{"GET"}},
        SettingsCase{"negative level",
                     {{"default", {{"gzipminlength", "-1"}, {"gzipcompresslevel", "-1"}}}},
                     "prod",
                     20,
                     1,
                     Strings{"GET"}},
        SettingsCase{
            "not integers",
            {{"default",
              {{"gzipminlength", "1k"}, {"gzipcompresslevel", " 5"}, {"includedmethods", ""}}}},
            "prod",
            20,
            1,
            Strings{"GET"}},
        SettingsCase{"beyond 64 bits",
                     {{"default", {{"gzipminlength", "99999999999999999999"}}}},
                     "prod",
                     20,
                     1,
                     Strings{"GET"}},
        SettingsCase{"methods untrimmed, empty items kept",
                     {{"default", {{"includedmethods", "Get; post;;PUT"}}}},
                     "prod",
                     20,
                     1,
                     Strings{"GET", " POST", "", "PUT"}}));

INSTANTIATE_TEST_SUITE_P(
    RunModeLookup, ReadCompressionSettingsTest,
    testing::Values(
        SettingsCase{
            "run-mode section first",
            {{"default",
              {{"gzipminlength", "30"}, {"gzipcompresslevel", "3"}, {"includedmethods", "get"}}},
             {"dev",
              {{"gzipminlength", "40"}, {"gzipcompresslevel", "4"}, {"includedmethods", "post"}}}},
            "dev",
            40,
            4,
            Strings{"POST"}},
        SettingsCase{"other run mode reads the default section",
                     {{"default", {{"gzipminlength", "30"}}}, {"dev", {{"gzipminlength", "40"}}}},
                     "prod",
                     30,
                     1,
                     Strings{"GET"}},
        SettingsCase{"unconvertible run-mode value falls back to the default section",
                     {{"default", {{"gzipminlength", "30"}, {"gzipcompresslevel", "7"}}},
                      {"dev", {{"gzipminlength", "many"}, {"gzipcompresslevel", "high"}}}},
                     "dev",
                     30,
                     7,
                     Strings{"GET"}},
        SettingsCase{
            "run-mode value that converts wins, then its range is checked",
            {{"default", {{"gzipcompresslevel", "7"}}}, {"dev", {{"gzipcompresslevel", "10"}}}},
            "dev",
            20,
            1,
            Strings{"GET"}}));

TEST(SetUpCompression, ReadsTheConfigurationOnlyWhenGzipIsEnabled) {
  const settings::Configuration configuration(
      {{"default", {{"gzipminlength", "64"}}}, {"dev", {{"includedmethods", "get;post"}}}});
  CompressionSettings in_force;
  settings::Settings off = settings::build_defaults();
  off.RunMode = "dev";
  set_up_compression(in_force, off, configuration);
  EXPECT_EQ(in_force.min_length, 20);
  EXPECT_EQ(in_force.methods, Strings{"GET"});

  settings::Settings on = off;
  on.EnableGzip = true;
  set_up_compression(in_force, on, configuration);
  EXPECT_EQ(in_force.min_length, 64);
  EXPECT_EQ(in_force.level, 1);
  EXPECT_EQ(in_force.methods, (Strings{"GET", "POST"}));
  EXPECT_TRUE(in_force.includes_method("POST"));
}

}  // namespace
}  // namespace larch::media
