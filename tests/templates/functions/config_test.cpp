#include "framework/templates/functions/config.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace larch::templates {
namespace {

using core::Value;

class Config : public ::testing::Test {
 protected:
  settings::Configuration configuration{settings::Sections{
      {"default",
       {{"appname", "site"}, {"flag", "true"}, {"port", "8080"}, {"ratio", "1.5"}, {"blank", ""}}},
      {"dev", {{"appname", "devsite"}, {"port", "not a number"}, {"blank", ""}}},
      {"mysection", {{"a", "1"}, {"b", "two"}}},
  }};

  Value read(std::string_view kind, std::string_view key, const Value& fallback,
             std::string_view run_mode = "dev") {
    return config_value(configuration, run_mode, kind, key, fallback);
  }

  std::string failure(std::string_view kind, std::string_view key, const Value& fallback) {
    try {
      read(kind, key, fallback);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no failure";
  }
};

TEST_F(Config, ReadsTheRunModeSectionFirst) {
  EXPECT_EQ(read("String", "appname", "x"), Value("devsite"));
  EXPECT_EQ(read("String", "AppName", "x"), Value("devsite"));  // keys without case
  EXPECT_EQ(read("String", "appname", "x", "prod"), Value("site"));
  // A run-mode value that does not read as the kind falls back to the default section.
  EXPECT_EQ(read("Int", "port", 0), Value(8080));
  EXPECT_EQ(read("Int64", "port", 0), Value(8080));
  EXPECT_EQ(read("Bool", "flag", false), Value(true));
  EXPECT_EQ(read("Float", "ratio", 0.0), Value(1.5));
}

TEST_F(Config, DiyGivesAWholeSection) {
  EXPECT_EQ(read("DIY", "MySection", Value()), Value(core::Map{{"a", "1"}, {"b", "two"}}));
}

TEST_F(Config, EmptyStringGivesTheTextDefault) {
  EXPECT_EQ(read("String", "missing", "x"), Value("x"));
  EXPECT_EQ(read("String", "blank", "x"), Value("x"));
  EXPECT_EQ(failure("String", "missing", 5),
            "defaultVal type must be a String if the returnType is a String");
  EXPECT_EQ(failure("String", "missing", Value(core::Kind::Html, "x")),
            "defaultVal type must be a String if the returnType is a String");
}

TEST_F(Config, FailedReadGivesATextDefaultOrOneOfTheKind) {
  const core::Map fallback_map{{"k", "v"}};
  EXPECT_EQ(read("Int", "missing", 7), Value(7));
  EXPECT_EQ(read("Int64", "appname", 7), Value(7));
  EXPECT_EQ(read("Bool", "appname", true), Value(true));
  EXPECT_EQ(read("Float", "missing", 2.5), Value(2.5));
  EXPECT_EQ(read("DIY", "nosection", fallback_map), Value(fallback_map));
  EXPECT_EQ(read("Int", "missing", "x"), Value("x"));
  EXPECT_EQ(read("Strin", "appname", "x"), Value("x"));  // unknown kind
}

TEST_F(Config, FailedReadWithAnotherDefaultFails) {
  const char* mismatch = "defaultVal type does not match returnType";
  EXPECT_EQ(failure("Int", "missing", true), mismatch);
  EXPECT_EQ(failure("Float", "missing", 2), mismatch);
  EXPECT_EQ(failure("Bool", "missing", Value()), mismatch);
  EXPECT_EQ(failure("DIY", "nosection", 1), mismatch);
  EXPECT_EQ(failure("Strin", "appname", 1), mismatch);
}

}  // namespace
}  // namespace larch::templates
