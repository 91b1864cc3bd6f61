#include "framework/errors/throw_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/core/failure.h"
#include "framework/errors/source_frames.h"

namespace larch::errors {
namespace {

int throw_line = 0;
int call_line = 0;

[[gnu::noinline]] void throw_crash() {
  throw_line = __LINE__ + 1;
  throw std::runtime_error("crash");
}

[[gnu::noinline]] void call_throw_crash() {
  call_line = __LINE__ + 1;
  throw_crash();
  asm volatile("");  // keeps the call out of tail position
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

TEST(ThrowStackTest, ThrowRecordsItsFramesFromTheThrowSiteOutwards) {
  try {
    call_throw_crash();
    FAIL() << "no throw";
  } catch (const std::exception& failure) {
    const CallStack* stack = thrown_stack(dynamic_cast<const void*>(&failure));
    ASSERT_NE(stack, nullptr);
    std::vector<SourceFrame> frames = resolve_frames(stack->frames());
    ASSERT_GE(frames.size(), 3u);
    EXPECT_TRUE(ends_with(frames[0].file, "tests/errors/throw_stack_test.cpp")) << frames[0].file;
    EXPECT_EQ(frames[0].line, throw_line);
    EXPECT_TRUE(ends_with(frames[1].file, "tests/errors/throw_stack_test.cpp")) << frames[1].file;
    EXPECT_EQ(frames[1].line, call_line);
  }
}

TEST(ThrowStackTest, OnlyTheLatestThrowOfTheThreadIsKept) {
  const void* first = nullptr;
  try {
    throw core::Failure(core::Value(404));
  } catch (const core::Failure& failure) {
    first = dynamic_cast<const void*>(&failure);
    EXPECT_NE(thrown_stack(first), nullptr);
    try {
      throw std::logic_error("inner");
    } catch (const std::logic_error& inner) {
      EXPECT_NE(thrown_stack(dynamic_cast<const void*>(&inner)), nullptr);
    }
    EXPECT_EQ(thrown_stack(first), nullptr);
  }
  EXPECT_EQ(thrown_stack(nullptr), nullptr);
}

TEST(ThrowStackTest, StopSignalRecordsNothing) {
  try {
    throw core::StopSignal();
  } catch (const core::StopSignal& stop) {
    EXPECT_EQ(thrown_stack(dynamic_cast<const void*>(&stop)), nullptr);
  }
}

TEST(ThrowStackTest, HereStartsAtItsCaller) {
  int line = __LINE__ + 1;
  CallStack stack = CallStack::here();
  std::vector<SourceFrame> frames = resolve_frames(stack.frames());
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(ends_with(frames[0].file, "tests/errors/throw_stack_test.cpp")) << frames[0].file;
  EXPECT_EQ(frames[0].line, line);
}

}  // namespace
}  // namespace larch::errors
