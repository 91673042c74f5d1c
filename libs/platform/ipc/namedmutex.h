#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class LockFile;

// A mutex that other processes of the same user can share by name, with the
// behaviour the system's single-instance checks rely on: it exists while any
// live process holds it, ownership is recursive per thread and works across
// processes, and when an owner dies the next waiter gets it (told that it was
// abandoned). A null or empty name makes a mutex private to this process.
class NamedMutex {
public:
    enum class WaitResult { Owned, Abandoned, TimedOut, Failed };
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    NamedMutex();
    ~NamedMutex();
    NamedMutex(NamedMutex const&) = delete;
    NamedMutex& operator=(NamedMutex const&) = delete;

    // Creates the mutex or joins the live one of that name (`existed` true).
    // Not owned afterwards. Sets errno on failure.
    [[nodiscard]] bool Create(char const* name, bool& existed);
    // Joins a live mutex; fails with errno ENOENT when no process holds one.
    [[nodiscard]] bool Open(char const* name);
    // Gives up the mutex; ownership still held passes on as abandoned.
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_open; }

    // Waits for ownership; timeout in milliseconds, kInfinite without limit.
    [[nodiscard]] WaitResult Wait(uint32_t timeout);
    // Gives up one level of ownership; false (errno EPERM) when the calling
    // thread does not own the mutex.
    bool Release();

private:
    std::unique_ptr<LockFile> m_file; // null for a private mutex
    bool m_open { false };
    std::mutex m_threadLock;
    std::condition_variable m_released;
    uint32_t m_owner { 0 };
    uint32_t m_depth { 0 };
    bool m_reserved { false };
};

} // namespace platform
