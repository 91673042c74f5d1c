#include "platform/ipc/namedsemaphore.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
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
    Close();
    m_refused = {};
    if (!name || !*name) {
        errno = EINVAL;
        return false;
    }
    std::string const object = ObjectName(name);
    // sem_open puts a new semaphore in place whole (a ready file linked to
    // the name) and with O_EXCL makes nothing when a name stands there.
    // Whatever stands at the name is then opened once, and that descriptor
    // is what is checked and used.
    sem_t* const made = ::sem_open(object.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (made != SEM_FAILED)
        ::sem_close(made);
    else if (errno != EEXIST)
        return false;
    // Linux keeps named semaphores as files in /dev/shm ("sem." + name).
    std::string const path = "/dev/shm/sem." + object.substr(1);
    int const fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int const error = errno;
        struct stat link { };
        if ((error == ELOOP || error == EACCES) && ::lstat(path.c_str(), &link) == 0)
            m_refused = { path, link.st_uid, link.st_mode & 07777u, S_ISLNK(link.st_mode) };
        errno = error;
        return false;
    }
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)) {
        m_refused = { path, info.st_uid, info.st_mode & 07777u, false };
        errno = EACCES;
        ok = false;
    }
    // A file cut short is no semaphore: touching it would end the process.
    if (ok && static_cast<size_t>(info.st_size) < sizeof(sem_t)) {
        errno = EINVAL;
        ok = false;
    }
    void* data = MAP_FAILED;
    if (ok)
        data = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int const error = errno;
    ::close(fd);
    if (data == MAP_FAILED) {
        errno = error;
        return false;
    }
    m_semaphore = static_cast<sem_t*>(data);
    return true;
}

void NamedSemaphore::Close()
{
    if (m_semaphore)
        ::munmap(m_semaphore, sizeof(sem_t));
    m_semaphore = nullptr;
}

void NamedSemaphore::Signal()
{
    if (!m_semaphore)
        return;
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
    timespec deadline { };
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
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
