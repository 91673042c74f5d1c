#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class NamedMutex;
}

class CMutexBase {
public:
    virtual ~CMutexBase() = default;
    virtual int Create(char const* const name, uint32_t& result) = 0;
    virtual int Open(char const* const name) = 0;
    virtual int Destroy() = 0;
    virtual int Wait(uint32_t timeout = 0xFFFFFFFFu, bool logTimeout = true) = 0;
    virtual int Release() = 0;
    [[nodiscard]] virtual char const* GetName() = 0;
    virtual int Exists(char const* name) = 0;
};

// A mutex that processes of one user share by name (single-instance checks,
// shared-memory streams). Results are 1 for success and 0 for failure.
class CMutex : public CMutexBase {
public:
    explicit CMutex(char const* unused = nullptr);
    ~CMutex() override;
    CMutex(CMutex const&) = delete;
    CMutex& operator=(CMutex const&) = delete;

    // Makes or joins the mutex `name` (null or empty: private to the process),
    // not owned. `result` is 2 when a live mutex of that name already existed,
    // else 1 (0 on failure).
    int Create(char const* const name, uint32_t& result) override;
    // Joins a mutex that some live process holds; 0 when none does.
    int Open(char const* const name) override;
    // Closes the handle (ownership still held passes on as abandoned); 1
    // when there was nothing to close.
    int Destroy() override;
    // Waits for ownership, recursive per thread; `timeout` in milliseconds,
    // 0xFFFFFFFF without limit. An owner that died without releasing hands
    // ownership over (logged as a warning) instead of leaving waiters stuck.
    // A time-out returns 0 and is logged only when `logTimeout` is set.
    int Wait(uint32_t timeout = 0xFFFFFFFFu, bool logTimeout = true) override;
    int Release() override;
    // The stored name; null for an unnamed mutex. Valid until Destroy.
    [[nodiscard]] char const* GetName() override;
    // 1 when a live process holds a mutex of that name; uses no state of
    // this object.
    int Exists(char const* name) override;

private:
    [[nodiscard]] char const* LogName() const { return m_name ? m_name.get() : ""; }

    std::unique_ptr<platform::NamedMutex> m_handle;
    std::unique_ptr<char[]> m_name;
};
