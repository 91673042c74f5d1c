/*
 * Wraps a platform mutex handle together with a copy of its name, and turns platform failures into
 * logged zero results. Create or Open has to succeed before Wait and Release can work, as both
 * refuse to run without a handle. Either one first drops whatever the object held, so a failed
 * call leaves it with no mutex at all.
 */
#include "groundwork/sync/mutex.h"

#include "groundwork/log/log.h"
#include "platform/ipc/namedmutex.h"
#include "platform/system/errortext.h"

#include <cstring>
#include <new>

static ox::log::Log const log("syncronization.mutex");

namespace {

// Copies the terminator too. Null means out of memory, which the callers turn into a failure
// result instead of an exception.
std::unique_ptr<char[]> CopyName(char const* name)
{
    size_t const length = std::strlen(name);
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (copy)
        std::memcpy(copy.get(), name, length + 1);
    return copy;
}

} // namespace

CMutex::CMutex(char const*) { }

CMutex::~CMutex() { Destroy(); }

int CMutex::Create(char const* const name, uint32_t& result)
{
    Destroy();
    result = 0;
    if (name && *name) {
        m_name = CopyName(name);
        if (!m_name)
            return log.Error("CMutex::Create: Out of memory.");
    }
    auto handle = std::make_unique<platform::NamedMutex>();
    bool existed = false;
    // Without a name m_name is still null here, which asks for a mutex private to the process.
    if (!handle->Create(m_name.get(), existed)) {
        std::string const reason = platform::ErrorDescription(platform::LastErrorNumber());
        log.Error("CMutex::Create(%s): Unable to create mutex. CreateMutex failed: %s", LogName(), reason.c_str());
        // Dropped only after logging, because LogName reads it.
        m_name.reset();
        return 0;
    }
    // The handle is kept only once it works, so a set m_handle means a usable mutex.
    m_handle = std::move(handle);
    result = existed ? 2 : 1;
    return 1;
}

int CMutex::Open(char const* const name)
{
    Destroy();
    // Unlike Create, a name is required: there is no unnamed mutex to join.
    if (!name || !*name)
        return log.Error("CMutex::Open: Missing argument.");
    m_name = CopyName(name);
    if (!m_name)
        return log.Error("CMutex::Open: Out of mem.");
    auto handle = std::make_unique<platform::NamedMutex>();
    if (!handle->Open(m_name.get())) {
        std::string const reason = platform::ErrorDescription(platform::LastErrorNumber());
        log.Error("CMutex::Open(%s): Failure opening mutex. OpenMutex failed: %s", LogName(), reason.c_str());
        m_name.reset();
        return 0;
    }
    m_handle = std::move(handle);
    return 1;
}

int CMutex::Destroy()
{
    // Closing a lock file cannot fail in a way the caller could act on.
    m_handle.reset();
    m_name.reset();
    return 1;
}

int CMutex::Wait(uint32_t timeout, bool logTimeout)
{
    if (!m_handle)
        return log.Error("CMutex::Wait(%s): No mutex.", LogName());
    switch (m_handle->Wait(timeout)) {
    case platform::NamedMutex::WaitResult::Owned:
        return 1;
    case platform::NamedMutex::WaitResult::Abandoned:
        // Ownership has passed to the caller, so this counts as success and needs a Release like
        // any other; the data it guards may be half changed.
        log.Warning("CMutex::Wait(%s): Previous owner ended without releasing the mutex; taking it over.", LogName());
        return 1;
    case platform::NamedMutex::WaitResult::TimedOut:
        if (logTimeout)
            log.Error("CMutex::Wait(%s): WaitForSingleObject timed out", LogName());
        return 0;
    case platform::NamedMutex::WaitResult::Failed:
        // Only a real failure reaches the error text below; a time-out has returned already.
        break;
    }
    std::string const reason = platform::ErrorDescription(platform::LastErrorNumber());
    return log.Error(
        "CMutex::Wait(%s): Failure waiting for mutex. WaitForSingleObject failed: %s", LogName(), reason.c_str());
}

int CMutex::Release()
{
    if (!m_handle)
        return log.Error("CMutex::Release(%s): No mutex.", LogName());
    if (!m_handle->Release()) {
        std::string const reason = platform::ErrorDescription(platform::LastErrorNumber());
        return log.Error("CMutex::Release(%s): ReleaseMutex failed: %s", LogName(), reason.c_str());
    }
    return 1;
}

char const* CMutex::GetName() { return m_name.get(); }

int CMutex::Exists(char const* name)
{
    if (!name || !*name)
        return log.Error("CMutex::Exists: No name.");
    // Probes with a local object, so this one's handle and name stay untouched. Create gives 2 for
    // a name already there, which becomes 1 here, and 1 for a name it had to make, which becomes
    // 0. Failures return 0 as well, so 0 alone does not prove that the name is free.
    CMutex probe;
    uint32_t result = 0;
    if (!probe.Create(name, result))
        return log.Error("CMutex::Exists(%s): Failed to create mutex.", name);
    if (!probe.Destroy())
        return log.Error("CMutex::Exists(%s): Failed to destroy mutex.", name);
    return result == 2 ? 1 : 0;
}
