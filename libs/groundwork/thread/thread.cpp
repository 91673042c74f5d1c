/*
 * Runs one worker thread that repeats ThreadCallback while m_running is set. Start collects an
 * earlier thread, sets the flag and waits until the new worker has attached its handle; Stop
 * clears the flag and joins. The flag is read between steps, so a step that blocks has to be woken
 * by other means before Stop can return.
 */
#include "groundwork/thread/thread.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "platform/process/crashreport.h"

#include <system_error>

static ox::log::Log const log("syncronization.thread");

CThread::~CThread() { Stop(); }

int CThread::Start(int)
{
    if (!Stop())
        return log.Error("CThread::Start: Stop call failed.");
    // Set before the thread exists, since the worker tests the flag before its first step and
    // would otherwise end at once.
    m_running.store(1, std::memory_order_release);
    m_platformHandle.Reset();
    try {
        m_handle = std::make_unique<std::thread>(&CThread::Thread, this);
    } catch (std::system_error const& error) {
        m_running.store(0, std::memory_order_release);
        return log.Error("CThread::Start: Failed to start thread. CreateThread failed: %s", error.what());
    }
    // Callers set the new thread's priority right after starting it.
    m_platformHandle.WaitUntilAttached();
    return 1;
}

int CThread::Stop()
{
    // A worker that ended by itself still has its handle here and is joined below like a running
    // one.
    if (!m_handle)
        return 1;
    m_running.store(0, std::memory_order_release);
    int result = 1;
    if (m_handle->get_id() == std::this_thread::get_id()) {
        // Joining itself would never return; let the thread run out instead.
        m_handle->detach();
        result = log.Error("CThread::Stop: Failure while waiting for thread to finish. WaitForSingleObject failed: %s",
            "called from the thread itself");
    } else {
        try {
            m_handle->join();
        } catch (std::system_error const& error) {
            result
                = log.Error("CThread::Stop: Failure while waiting for thread to finish. WaitForSingleObject failed: %s",
                    error.what());
            // Destroying a std::thread that is still joinable would terminate the program, so a
            // failed join falls back to detaching.
            if (m_handle->joinable())
                m_handle->detach();
        }
    }
    m_handle.reset();
    return result;
}

int CThread::Thread(CThread* self)
{
    if (!self)
        return log.Error("CThread::Thread: Missing argument.");
    self->m_platformHandle.Attach();
    int const exitCode = self->Run();
    self->m_platformHandle.Detach();
    return exitCode;
}

int CThread::Run()
{
    if (!xThreadLocalData_LocalInit())
        return log.Error("CThread::Thread: Unable to set up the thread-local data.");
    platform::AlternateSignalStack crashStack;
    // Stays 1 when the owner ends the loop; a step that returns false makes it 0.
    int exitCode = 1;
    while (m_running.load(std::memory_order_acquire)) {
        if (!ThreadCallback()) {
            m_running.store(0, std::memory_order_release);
            exitCode = 0;
        }
    }
    xThreadLocalData_LocalExit();
    return exitCode;
}
