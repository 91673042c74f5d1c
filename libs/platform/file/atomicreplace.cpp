/*
 * Replaces a file so that readers see either the old content or the new, never a mixture. The data
 * goes to a temporary file beside the target, is flushed, renamed over the target, and the folder
 * is flushed last. Errors come back as false.
 */
#include "platform/file/atomicreplace.h"

#include "platform/file/path.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    bool WriteAll(int fd, char const* data, size_t size)
    {
        while (size > 0) {
            ssize_t const put = write(fd, data, size);
            if (put < 0) {
                // A signal before any byte was written is no failure; partial writes continue from
                // where they stopped.
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += put;
            size -= static_cast<size_t>(put);
        }
        return true;
    }

    bool SyncFolder(std::string const& folder)
    {
        int const fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int result = 0;
        while ((result = fsync(fd)) != 0 && errno == EINTR) { }
        // close may change errno, so the fsync result is kept for the caller.
        int const saved = errno;
        close(fd);
        errno = saved;
        return result == 0;
    }

    std::string FolderOf(std::string const& target)
    {
        size_t const slash = target.rfind('/');
        // "a/b" gives "a", "/b" gives "/", and a bare name gives the current folder.
        return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : target.substr(0, slash);
    }

} // namespace

bool SyncFolderOf(std::string const& path) { return SyncFolder(FolderOf(ResolvePath(path))); }

bool ReplaceFileAtomically(std::string const& path, void const* data, size_t size)
{
    return ReplaceFileAtomicallyAsGiven(ResolvePath(path), data, size);
}

bool ReplaceFileAtomicallyAsGiven(std::string const& target, void const* data, size_t size)
{
    std::string const folder = FolderOf(target);
    // mkostemp makes the name unique and the file 0600 and our own, so a
    // name planted in the folder is never followed or reused.
    std::string temporary = target + ".XXXXXX";
    int const fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, static_cast<char const*>(data), size);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    while (ok && fdatasync(fd) != 0) {
        if (errno != EINTR)
            ok = false;
    }
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    // Makes the rename itself durable. If this fails, the new content is already in place.
    return SyncFolder(folder);
}

} // namespace platform
