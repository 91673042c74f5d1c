#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CoQueueControlBase {
public:
    virtual ~CoQueueControlBase() = default;
    virtual bool Init() = 0;
    virtual bool Lock(uint32_t timeout) = 0;
    virtual bool LockAndDecrease(uint32_t timeout) = 0;
    virtual bool Release() = 0;
    virtual bool ReleaseAndIncrease() = 0;
    virtual bool Clear() = 0;

protected:
    // Outside a locked section: the number of queued elements.
    uint32_t m_elements { 0 };
};

// The lock and the "elements present" signal of a blocking queue. Time-outs
// are in milliseconds, 0xFFFFFFFF without limit; a time-out fails silently.
class CoQueueControlWin : public CoQueueControlBase {
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    CoQueueControlWin() = default;
    ~CoQueueControlWin() override = default;
    CoQueueControlWin(CoQueueControlWin const&) = delete;
    CoQueueControlWin& operator=(CoQueueControlWin const&) = delete;

    bool Init() override;
    // Takes the lock.
    bool Lock(uint32_t timeout) override;
    // Takes the lock only together with at least one element, and counts one
    // element out; the caller then holds the lock.
    bool LockAndDecrease(uint32_t timeout) override;
    bool Release() override;
    bool ReleaseAndIncrease() override;
    // Empties the count; the caller holds the lock.
    bool Clear() override;

protected:
    // True while the elements signal is set; tests read it.
    [[nodiscard]] bool IsSignalled();

private:
    template<typename Ready> bool WaitFor(uint32_t timeout, Ready ready);

    std::mutex m_state;
    std::condition_variable m_changed;
    bool m_initialised { false };
    bool m_locked { false };
    bool m_signalled { false };
};
