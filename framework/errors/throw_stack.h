#pragma once
// The call stack of a failure, taken where it was thrown: by the time a
// catch block runs, the frames that raised it have been unwound. Every throw
// on a thread records the return addresses of its frames in that thread's
// slot (addresses only: naming them is left to the rare reader of a crash).
// The stop signal, which only ends a request, records nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace larch::errors {

class CallStack {
 public:
  static constexpr std::size_t max_frames = 64;

  // The frames of the caller of here() outwards, innermost first.
  [[gnu::noinline]] static CallStack here();

  // Return addresses, innermost first.
  std::span<const std::uintptr_t> frames() const { return {frames_.data(), size_}; }

  // Fills the stack from the frames of the current thread, leaving out the
  // `skip` innermost ones (those of the capturing code).
  void capture(std::size_t skip);

 private:
  std::array<std::uintptr_t, max_frames> frames_{};
  std::size_t size_ = 0;
};

// The stack recorded when `thrown` (the thrown object itself, as its most
// derived type) was thrown, when that was the latest throw on this thread;
// null otherwise.
const CallStack* thrown_stack(const void* thrown);

}  // namespace larch::errors
