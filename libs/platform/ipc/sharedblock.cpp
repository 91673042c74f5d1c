/*
 * Holds a named shared-memory object by its descriptor and copies bytes in and out with pread and
 * pwrite. Open makes or joins the object, checks its owner and mode and grows it if needed. Read,
 * Write and Restore then keep to the size asked for there, whatever length the object has at the
 * moment. Close gives up only the descriptor, so the name can be joined again until Unlink.
 */
#include "platform/ipc/sharedblock.h"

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
    m_refused = {};
    if (!name || !*name || size == 0) {
        errno = EINVAL;
        return false;
    }
    std::string const object = ObjectName(name);
    int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_EXCL lets the first attempt succeed only for the maker, so `created` is exact; only EEXIST
    // leads to joining.
    if (fd >= 0)
        created = true;
    else if (errno == EEXIST)
        fd = ::shm_open(object.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
        if (errno == ELOOP || errno == EACCES) {
            struct stat link { };
            if (::lstat(("/dev/shm" + object).c_str(), &link) == 0)
                m_refused = { "/dev/shm" + object, link.st_uid, link.st_mode & 07777u, S_ISLNK(link.st_mode) };
        }
        return false;
    }
    struct stat info { };
    // fstat judges the very object that was opened, even if the name has since come to mean
    // another.
    bool ok = ::fstat(fd, &info) == 0;
    // The namespace is shared by every user: only our own, private object.
    if (ok && (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)) {
        m_refused = { "/dev/shm" + object, info.st_uid, info.st_mode & 07777u, false };
        errno = EACCES;
        ok = false;
    }
    // Only ever grows: a 4096-byte object opened with size 1024 keeps its length, while Size says
    // 1024.
    if (ok && static_cast<size_t>(info.st_size) < size)
        ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (!ok) {
        int const error = errno;
        ::close(fd);
        // A joined object may be in use elsewhere, so only one made by this call loses its name.
        if (created)
            ::shm_unlink(object.c_str());
        errno = error;
        return false;
    }
    m_fd = fd;
    m_size = size;
    return true;
}

void SharedBlock::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

size_t SharedBlock::Read(size_t offset, void* data, size_t count) const
{
    if (m_fd < 0 || offset >= m_size)
        return 0;
    // Subtracting avoids an overflow of offset + count. With size 100, offset 90 and count 20, 10
    // bytes are read.
    if (count > m_size - offset)
        count = m_size - offset;
    size_t done = 0;
    while (done < count) {
        ssize_t const got
            = ::pread(m_fd, static_cast<char*>(data) + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the object now ends here; the bytes copied so far still count.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool SharedBlock::Write(size_t offset, void const* data, size_t count)
{
    // Unlike Read, a range that does not fit is refused whole. An offset equal to the size passes
    // only with a count of 0.
    if (m_fd < 0 || offset > m_size || count > m_size - offset) {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return false;
    }
    size_t done = 0;
    while (done < count) {
        ssize_t const put
            = ::pwrite(m_fd, static_cast<char const*>(data) + done, count - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        // Bytes written before the failure stay in the block.
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

bool SharedBlock::Restore()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    struct stat info { };
    if (::fstat(m_fd, &info) != 0)
        return false;
    return static_cast<size_t>(info.st_size) >= m_size || ::ftruncate(m_fd, static_cast<off_t>(m_size)) == 0;
}

} // namespace platform
