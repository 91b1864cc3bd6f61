#include "framework/errors/source_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace larch::errors {
namespace {

TEST(SourceFramesTest, AddressOutsideEveryModuleIsUnknown) {
  const std::uintptr_t addresses[] = {0, 16, UINTPTR_MAX};
  std::vector<SourceFrame> frames = resolve_frames(addresses);
  ASSERT_EQ(frames.size(), 3u);
  for (const SourceFrame& frame : frames) {
    std::string line;
    append_frame_line(line, frame);
    EXPECT_EQ(line, "???:0");
  }
}

TEST(SourceFramesTest, FrameLineIsFileColonDecimalLine) {
  std::string line = "x ";
  append_frame_line(line, {"/src/a%d.cpp", 1234});
  EXPECT_EQ(line, "x /src/a%d.cpp:1234");
}

}  // namespace
}  // namespace larch::errors
