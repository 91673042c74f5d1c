#pragma once

#include <cstdint>

namespace configtesting {

// Makes the allocation that comes `count` allocations from now throw
// std::bad_alloc, once; -1 disarms. The operators of this test binary are
// replaced to count (failingallocation.cpp).
void FailAllocationAfter(int64_t count);

// Whether the armed failure has happened since it was armed.
bool AllocationFailed();

} // namespace configtesting
