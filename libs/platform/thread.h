#pragma once

#include <cstdint>

namespace platform {

// The kernel's id of the calling thread; unique among live threads of the system.
[[nodiscard]] uint32_t CurrentThreadId();

// A process-wide slot that holds one pointer per thread. Slots have no
// destructor: whoever stores a pointer takes it out again before the thread ends.
class ThreadSlot {
public:
    // Allocates a slot; false when the process has none left.
    [[nodiscard]] static bool Allocate(uint32_t& index);
    static bool Free(uint32_t index);
    [[nodiscard]] static void* Get(uint32_t index);
    static bool Set(uint32_t index, void* value);
};

} // namespace platform
