#pragma once

#include <cstdint>

namespace bench {

// Heap allocations made through the global operator new since the program
// started. Benches that report allocations link the replaced operators of
// allocationcount.cpp.
uint64_t Allocations();

} // namespace bench
