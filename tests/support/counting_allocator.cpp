#include "tests/support/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> all_threads{0};
thread_local constinit std::size_t this_thread = 0;

void* counted(std::size_t size) {
  all_threads.fetch_add(1, std::memory_order_relaxed);
  ++this_thread;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

namespace larch::testing {

std::size_t process_allocations() { return all_threads.load(std::memory_order_relaxed); }
std::size_t thread_allocations() { return this_thread; }

}  // namespace larch::testing

// The compiler cannot see that these new and delete make matching pairs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return counted(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop
