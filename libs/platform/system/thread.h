#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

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

// A thread as the priority calls see it. The thread itself attaches when it
// starts and detaches as the last thing it does; in between the handle names
// exactly that thread, so a priority call can never reach another thread that
// was given the same id later.
class ThreadHandle {
public:
    ThreadHandle() = default;
    ThreadHandle(ThreadHandle const&) = delete;
    ThreadHandle& operator=(ThreadHandle const&) = delete;

    // On the thread: it is running (wakes WaitUntilAttached) and has ended.
    void Attach();
    void Detach();
    // Blocks until the thread attached once since the last Reset.
    void WaitUntilAttached();
    // Before the handle is used for a new thread.
    void Reset();

private:
    friend bool SetThreadPriority(ThreadHandle& thread, int32_t level);
    friend bool GetThreadPriority(ThreadHandle& thread, int32_t& level);

    std::mutex m_lock;
    std::condition_variable m_attached;
    uint32_t m_id { 0 };
    bool m_everAttached { false };
    bool m_alive { false };
};

// Thread priority levels, relative steps around normal as the callers know
// them: -15 idle, -2 lowest, -1 below normal, 0 normal, 1 above normal,
// 2 highest, 15 time critical. On Linux they are nice values of the thread;
// raising a thread above normal needs privileges, and without them the call
// fails (errno EACCES or EPERM) and nothing changes. Other levels fail with
// EINVAL, a thread that has ended with ESRCH.
[[nodiscard]] bool SetThreadPriority(ThreadHandle& thread, int32_t level);
// The level whose nice value is closest to the thread's.
[[nodiscard]] bool GetThreadPriority(ThreadHandle& thread, int32_t& level);

} // namespace platform
