#pragma once
// Source positions of call-stack frames, read from the debug information of
// the executable and of the libraries loaded before the first call. Slow the
// first time (tens of milliseconds, and a few for each new address; known
// addresses are remembered): meant for the report of a crash, not for every
// throw. Safe to call from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace larch::errors {

struct SourceFrame {
  std::string file;  // "???" when the frame cannot be resolved
  int line = 0;
};

// The frames of the return addresses (innermost first), in the same order.
// A call that the compiler inlined is a frame of its own, after the frame
// of the function inlined into it; an address without debug information is
// one frame "???:0".
std::vector<SourceFrame> resolve_frames(std::span<const std::uintptr_t> return_addresses);

// "<file>:<line>".
void append_frame_line(std::string& out, const SourceFrame& frame);

}  // namespace larch::errors
