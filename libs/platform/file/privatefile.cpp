#include "platform/file/privatefile.h"

#include "platform/file/path.h"
#include "platform/system/userfolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    // Opens `name` in the open folder `folder` with `flags`, not through a
    // link there unless only the process's own account or root can have
    // placed it: a process's logs and settings must not go where another
    // user's link leads (an append to the account's shell start-up file or
    // authorized keys, a file made in its folders). The account's own link
    // in its own folder (to a terminal, say) is followed.
    // `throughLink` is set once a link was followed, and stays set.
    int OpenAtFollowingOwnLinks(int folder, char const* name, int flags, mode_t mode, bool& throughLink)
    {
        int const fd = openat(folder, name, flags | O_NOFOLLOW, mode);
        if (fd >= 0 || (errno != ELOOP && errno != ENOTDIR) || !HeldFolderIsOwnOrRootsAlone(folder))
            return fd;
        throughLink = true;
        return openat(folder, name, flags, mode);
    }

    void CloseKeepingErrno(int fd)
    {
        int const error = errno;
        close(fd);
        errno = error;
    }

    // Opens `path` (as ResolvePath gave it) one folder at a time, from the
    // current folder or "/", each name under OpenAtFollowingOwnLinks's rule.
    // Folders are held by path only, so that one the account may search but
    // not list is passed as a plain open would pass it.
    int OpenOneFolderAtATime(std::string const& path, int flags, bool& throughLink)
    {
        int folder = open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        size_t begin = 0;
        for (size_t end = path.find('/'); folder >= 0 && end != std::string::npos;
             begin = end + 1, end = path.find('/', begin)) {
            std::string const name = path.substr(begin, end - begin);
            if (name.empty() || name == ".")
                continue;
            int const next
                = OpenAtFollowingOwnLinks(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0, throughLink);
            CloseKeepingErrno(folder);
            folder = next;
        }
        if (folder < 0)
            return -1;
        int const fd = OpenAtFollowingOwnLinks(folder, path.c_str() + begin, flags, 0600, throughLink);
        CloseKeepingErrno(folder);
        return fd;
    }

} // namespace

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
    bool throughLink = false;
    int const fd = OpenOneFolderAtATime(resolved, flags, throughLink);
    if (fd >= 0 && !throughLink) {
        // A file of an earlier version may still be open to others. Only a
        // file the path holds itself: a link, at the name or on the way, may
        // lead to someone's own file elsewhere, whose mode is not ours to
        // change.
        struct stat info { };
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) != 0)
            fchmod(fd, info.st_mode & 0700);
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
