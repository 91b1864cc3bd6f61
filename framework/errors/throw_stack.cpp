#include "framework/errors/throw_stack.h"

#include <dlfcn.h>
#include <unwind.h>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "framework/core/failure.h"

namespace larch::errors {
namespace {

struct ThrowRecord {
  const void* thrown = nullptr;
  CallStack stack;
};

// One slot per thread: a failure is caught on the thread that threw it.
thread_local constinit ThrowRecord latest_throw;

struct Walk {
  std::span<std::uintptr_t> out;
  std::size_t skip;
  std::size_t size = 0;
};

_Unwind_Reason_Code visit_frame(_Unwind_Context* frame, void* state) {
  auto& walk = *static_cast<Walk*>(state);
  std::uintptr_t address = _Unwind_GetIP(frame);
  if (address == 0) return _URC_END_OF_STACK;
  if (walk.skip > 0) {
    --walk.skip;
    return _URC_NO_REASON;
  }
  if (walk.size == walk.out.size()) return _URC_END_OF_STACK;
  walk.out[walk.size++] = address;
  return _URC_NO_REASON;
}

using ThrowFunction = void (*)(void*, std::type_info*, void(_GLIBCXX_CDTOR_CALLABI*)(void*));

ThrowFunction next_throw() {
  static const ThrowFunction next =
      reinterpret_cast<ThrowFunction>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  if (!next) std::abort();
  return next;
}

}  // namespace

CallStack CallStack::here() {
  CallStack stack;
  stack.capture(2);  // capture() and here()
  // Keeps the call above from becoming a tail call, which would drop this
  // frame from the walk and with it the caller's.
  asm volatile("" ::: "memory");
  return stack;
}

[[gnu::noinline]] void CallStack::capture(std::size_t skip) {
  Walk walk{frames_, skip};
  _Unwind_Backtrace(visit_frame, &walk);
  size_ = walk.size;
  asm volatile("" ::: "memory");
}

const CallStack* thrown_stack(const void* thrown) {
  return thrown != nullptr && latest_throw.thrown == thrown ? &latest_throw.stack : nullptr;
}

}  // namespace larch::errors

// Every throw of the program passes here before the runtime's own
// __cxa_throw unwinds the stack. Defined with the runtime's declaration of it.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* thrown, std::type_info* type,
                            void(_GLIBCXX_CDTOR_CALLABI* destroy)(void*)) {
  using larch::errors::latest_throw;
  if (*type != typeid(larch::core::StopSignal)) {
    latest_throw.thrown = thrown;
    latest_throw.stack.capture(2);  // capture() and this function
  }
  larch::errors::next_throw()(thrown, type, destroy);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1
