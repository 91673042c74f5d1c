/*
 * Ownership is settled in two stages: threads sharing one object queue on m_released under
 * m_threadLock, then the one let through takes the ownership byte of the lock file against other
 * processes. Release frees the byte first, then the thread stage. Without a lock file, the thread
 * stage alone is the mutex.
 */
#include "platform/ipc/namedmutex.h"

#include "platform/ipc/lockfile.h"
#include "platform/system/thread.h"

#include <cerrno>
#include <chrono>

namespace platform {

namespace {

    // For the name "app", EscapeName turns this key into the file name n.mutex%3aapp.
    std::string MutexKey(char const* name) { return std::string("mutex:") + name; }

} // namespace

NamedMutex::NamedMutex() = default;

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Create(char const* name, bool& existed)
{
    Close();
    existed = false;
    if (name && *name) {
        auto file = std::make_unique<LockFile>();
        if (!file->Open(MutexKey(name), LockFile::Mode::CreateOrJoin, existed))
            return false;
        file->Unguard();
        m_file = std::move(file);
    }
    m_open = true;
    return true;
}

bool NamedMutex::Open(char const* name)
{
    Close();
    if (!name || !*name) {
        errno = EINVAL;
        return false;
    }
    auto file = std::make_unique<LockFile>();
    bool existed = false;
    if (!file->Open(MutexKey(name), LockFile::Mode::JoinExisting, existed))
        return false;
    file->Unguard();
    m_file = std::move(file);
    m_open = true;
    return true;
}

void NamedMutex::Close()
{
    std::lock_guard lock(m_threadLock);
    // The owned marker is not cleared here, so a mutex closed while owned still reads 1 for the
    // next holder that locks it.
    m_file.reset();
    m_open = false;
    m_owner = 0;
    m_depth = 0;
    m_reserved = false;
    m_released.notify_all();
}

NamedMutex::WaitResult NamedMutex::Wait(uint32_t timeout)
{
    uint32_t const self = CurrentThreadId();
    auto const start = std::chrono::steady_clock::now();
    std::unique_lock lock(m_threadLock);
    if (!m_open) {
        errno = EBADF;
        return WaitResult::Failed;
    }
    if (m_owner == self) {
        ++m_depth;
        return WaitResult::Owned;
    }
    // Threads of this process queue here first: the file lock belongs to the
    // object, so it cannot tell our own threads apart.
    auto const free = [this] { return m_owner == 0 && !m_reserved; };
    if (timeout == kInfinite)
        m_released.wait(lock, free);
    else if (!m_released.wait_until(lock, start + std::chrono::milliseconds(timeout), free))
        return WaitResult::TimedOut;
    if (!m_file) {
        m_owner = self;
        m_depth = 1;
        return WaitResult::Owned;
    }
    // Keeps the place while m_threadLock is dropped for the file wait, which may be long; other
    // threads keep queuing although m_owner is still 0.
    m_reserved = true;
    LockFile* file = m_file.get();
    lock.unlock();

    uint32_t left = timeout;
    if (timeout != kInfinite) {
        auto const spent
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // Time spent queuing counts: of 500 ms with 120 spent, 380 remain. At 0 the file lock is
        // still tried once.
        left = spent >= timeout ? 0 : timeout - static_cast<uint32_t>(spent);
    }
    bool abandoned = false;
    LockFile::LockResult const result = file->LockOwnership(left, abandoned);
    int const error = errno;

    lock.lock();
    m_reserved = false;
    if (result != LockFile::LockResult::Locked) {
        m_released.notify_one();
        errno = error;
        return result == LockFile::LockResult::TimedOut ? WaitResult::TimedOut : WaitResult::Failed;
    }
    m_owner = self;
    m_depth = 1;
    return abandoned ? WaitResult::Abandoned : WaitResult::Owned;
}

bool NamedMutex::Release()
{
    std::lock_guard lock(m_threadLock);
    if (!m_open || m_owner != CurrentThreadId() || m_depth == 0) {
        errno = EPERM;
        return false;
    }
    if (--m_depth > 0)
        return true;
    // Runs under m_threadLock: a thread let in earlier would get the byte at once through the same
    // descriptor, and this unlock would then take it away.
    bool const released = !m_file || m_file->UnlockOwnership();
    m_owner = 0;
    m_released.notify_one();
    return released;
}

} // namespace platform
