#pragma once
// Allocation counts of the global operator new, which counting_allocator.cpp
// replaces. Only the allocation test binary links it: the replacement is
// process-wide and would otherwise sit under every other test.

#include <cstddef>

namespace larch::testing {

// Allocations made by every thread of the process so far.
std::size_t process_allocations();

// Allocations made by the calling thread so far.
std::size_t thread_allocations();

}  // namespace larch::testing
