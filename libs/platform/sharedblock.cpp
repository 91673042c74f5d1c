/*
 * Creates or joins a POSIX shared memory object and maps it for reading and writing. Open drops
 * any mapping the object already holds, checks owner, mode and size through the descriptor, then
 * closes it, since the mapping stays valid without it.
 */
#include "platform/sharedblock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string SharedBlock::ObjectName(char const* name)
{
    return "/casino-" + std::to_string(::geteuid()) + "-" + (name ? name : "");
}

void SharedBlock::Unlink(char const* name) { ::shm_unlink(ObjectName(name).c_str()); }

bool SharedBlock::Open(char const* name, size_t size, bool& created)
{
    Close();
    created = false;
    if (!name || !*name || size == 0) {
        errno = EINVAL;
        return false;
    }
    std::string const object = ObjectName(name);
    // O_EXCL makes the first try succeed only for the maker, which is how `created` is known;
    // EEXIST leads to a plain open.
    int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        created = true;
    else if (errno == EEXIST)
        fd = ::shm_open(object.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return false;
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0;
    // The namespace is shared by every user: only our own, private object.
    if (ok && (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)) {
        errno = EACCES;
        ok = false;
    }
    // Grows but never shrinks, so a larger block of the other side keeps its size.
    if (ok && static_cast<size_t>(info.st_size) < size)
        ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    void* data = MAP_FAILED;
    if (ok)
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Saved because close and shm_unlink may overwrite errno.
    int const error = errno;
    ::close(fd);
    if (data == MAP_FAILED) {
        if (created)
            ::shm_unlink(object.c_str());
        errno = error;
        return false;
    }
    m_data = static_cast<uint8_t*>(data);
    m_size = size;
    return true;
}

void SharedBlock::Close()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

} // namespace platform
