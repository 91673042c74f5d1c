/*
 * Turns a POSIX named semaphore into an event that wakes its taker once, however often it was
 * signalled. Open must succeed first; until then signalling and draining do nothing and the takes
 * return false. Signal keeps the count low, and each successful take empties what is left.
 */
#include "platform/namedsemaphore.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string NamedSemaphore::ObjectName(char const* name)
{
    return "/casino-" + std::to_string(::geteuid()) + "-" + (name ? name : "");
}

void NamedSemaphore::Unlink(char const* name) { ::sem_unlink(ObjectName(name).c_str()); }

bool NamedSemaphore::Open(char const* name)
{
    // Releases an earlier handle, so a failed Open leaves the object closed rather than on its old
    // semaphore.
    Close();
    if (!name || !*name) {
        errno = EINVAL;
        return false;
    }
    std::string const object = ObjectName(name);
    // Without O_EXCL an existing semaphore is opened as it is; mode 0600 and count 0 apply only to
    // a newly created one.
    sem_t* semaphore = ::sem_open(object.c_str(), O_CREAT, 0600, 0);
    if (semaphore == SEM_FAILED)
        return false;
    // Linux keeps named semaphores as files in /dev/shm ("sem." + name): the
    // namespace is shared by every user, so refuse one that is not our own.
    struct stat info { };
    if (::stat(("/dev/shm/sem." + object.substr(1)).c_str(), &info) == 0
        && (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)) {
        ::sem_close(semaphore);
        // Set after sem_close, which could otherwise overwrite it.
        errno = EACCES;
        return false;
    }
    m_semaphore = semaphore;
    return true;
}

void NamedSemaphore::Close()
{
    if (m_semaphore)
        ::sem_close(m_semaphore);
    m_semaphore = nullptr;
}

void NamedSemaphore::Signal()
{
    if (!m_semaphore)
        return;
    // The check and the post are separate steps, so two signallers may both post. The drain after
    // a take absorbs the extra count.
    int value = 0;
    if (::sem_getvalue(m_semaphore, &value) == 0 && value <= 0)
        ::sem_post(m_semaphore);
}

void NamedSemaphore::Drain()
{
    if (!m_semaphore)
        return;
    while (::sem_trywait(m_semaphore) == 0) { }
}

bool NamedSemaphore::TryTake()
{
    if (!m_semaphore || ::sem_trywait(m_semaphore) != 0)
        return false;
    Drain();
    return true;
}

bool NamedSemaphore::Take(uint32_t milliseconds)
{
    if (!m_semaphore)
        return false;
    // sem_timedwait expects an absolute CLOCK_REALTIME time, so retrying after an interruption
    // does not lengthen the wait.
    timespec deadline { };
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Nanoseconds must stay below one second: 1500 ms added at 10.7 s gives 11 s and 1200000000
    // ns, which becomes 12.2 s.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int result = 0;
    do
        result = ::sem_timedwait(m_semaphore, &deadline);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return false;
    Drain();
    return true;
}

} // namespace platform
