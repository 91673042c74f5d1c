#pragma once

#include "platform/system/thread.h"

#include <atomic>
#include <memory>
#include <thread>

class CThreadBase {
public:
    virtual ~CThreadBase() = default;
    virtual int Start(int unused = 0) = 0;
    virtual int Stop() = 0;
    [[nodiscard]] virtual int Running() { return m_running.load(std::memory_order_acquire); }
    // One step of the worker; returning false ends the thread.
    virtual bool ThreadCallback() = 0;

protected:
    std::atomic<int> m_running { 0 };
};

// A worker thread that calls ThreadCallback in a loop until it returns false
// or the owner stops the thread. The worker has the foundation's thread-local
// data for its whole life. Start and Stop belong to the owner thread.
class CThread : public CThreadBase {
public:
    CThread() = default;
    // Stops the thread; a subclass whose step uses its own members stops it in
    // its own destructor first.
    ~CThread() override;
    CThread(CThread const&) = delete;
    CThread& operator=(CThread const&) = delete;

    // Stops a running thread first, then starts a new one; 1 on success.
    int Start(int unused = 0) override;
    // Clears the running flag and waits for the thread to end; 1 at once when
    // there is no thread. Never call it from the thread itself.
    int Stop() override;
    // Clears the running flag without waiting, so that the step ends at its
    // next check; Stop still has to collect the thread.
    void SignalStop() { m_running.store(0, std::memory_order_release); }
    // The handle of the thread for platform::SetThreadPriority, valid from
    // Start to Stop; null while there is no thread.
    [[nodiscard]] platform::ThreadHandle* GetWin32Handle() const { return m_handle ? &m_platformHandle : nullptr; }

private:
    static int Thread(CThread* self);
    // The worker's life between attaching its handle and detaching it.
    int Run();

    std::unique_ptr<std::thread> m_handle;
    mutable platform::ThreadHandle m_platformHandle;
};
