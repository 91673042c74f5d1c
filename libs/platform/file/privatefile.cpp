#include "platform/file/privatefile.h"

#include "platform/file/path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsLink(std::string const& path)
{
    struct stat info { };
    return !path.empty() && lstat(ResolvePath(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::FILE* OpenPrivateFile(std::string const& path, char const* mode)
{
    if (!mode || (mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    bool const update = std::strchr(mode, '+') != nullptr;
    int const flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | (mode[0] == 'w' ? O_TRUNC : O_APPEND);
    std::string const resolved = ResolvePath(path);
    int fd = open(resolved.c_str(), flags | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        // A file of an earlier version may still be open to others. Only a
        // file the name holds itself: a link may lead to someone's own file
        // elsewhere, whose mode is not ours to change.
        struct stat info { };
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) != 0)
            fchmod(fd, info.st_mode & 0700);
    } else if (errno == ELOOP) {
        // A link the user made (to a terminal, say) is written through as before.
        fd = open(resolved.c_str(), flags, 0600);
    }
    if (fd < 0)
        return nullptr;
    std::FILE* const file = fdopen(fd, mode);
    if (!file) {
        int const error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

bool ReadRegularFile(std::string const& path, void* buffer, size_t capacity, size_t& size)
{
    size = 0;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int const fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info { };
    bool ok = fstat(fd, &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    auto* const bytes = static_cast<char*>(buffer);
    while (ok && size < capacity) {
        ssize_t const got = read(fd, bytes + size, capacity - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            size += static_cast<size_t>(got);
        }
    }
    int const error = errno;
    close(fd);
    errno = error;
    return ok;
}

} // namespace platform
