/*
 * Checks how a form's name and value pairs are added, looked up and forgotten. Lookup by name
 * gives the first value added, and has() separates an absent name from an empty value. After
 * clear() the old names are gone, though small storage stays for the next add().
 */
#include "framework/context/form_values.h"

#include <gtest/gtest.h>

namespace larch::context {
namespace {

TEST(FormValues, FirstValueWinsAndAllValuesKeepTheirOrder) {
  FormValues form;
  form.add("a", "1");
  form.add("b", "2");
  form.add("a", "3");
  EXPECT_EQ(form.get("a"), "1");
  EXPECT_EQ(form.values("a"), (std::vector<std::string_view>{"1", "3"}));
  EXPECT_TRUE(form.has("b"));
  EXPECT_FALSE(form.has("c"));
  EXPECT_EQ(form.get("c"), "");
  EXPECT_TRUE(form.values("c").empty());
  EXPECT_EQ(form.size(), 3u);
}

TEST(FormValues, AnEmptyValueIsPresent) {
  FormValues form;
  form.add("a", "");
  EXPECT_TRUE(form.has("a"));
  EXPECT_EQ(form.get("a"), "");
}

TEST(FormValues, ClearForgetsEveryEntryAndReusesTheStorage) {
  FormValues form;
  form.add("first", "value");
  form.add("second", "value");
  // Comparing addresses is how the test sees that the first entry's name buffer is kept and
  // refilled.
  const char* storage = form.begin()->name.data();
  form.clear();
  EXPECT_TRUE(form.empty());
  EXPECT_FALSE(form.has("first"));
  form.add("x", "y");
  EXPECT_EQ(form.begin()->name.data(), storage);
  EXPECT_EQ(form.size(), 1u);
  EXPECT_EQ(form.get("x"), "y");
  EXPECT_FALSE(form.has("second"));
}

TEST(FormValues, ClearGivesBackLargeValues) {
  FormValues form;
  form.add("big", std::string(1 << 20, 'x'));
  form.clear();
  form.add("small", "v");
  // Keeping storage has a bound: the 1 MiB buffer must not survive clear() behind a one-byte
  // value.
  EXPECT_LT(form.begin()->value.capacity(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace larch::context
