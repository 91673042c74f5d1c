/*
 * Wraps one file descriptor, m_fd, and turns POSIX calls into true or false with the reason in
 * errno. Open puts the descriptor there and the other methods work on it until Close sets it back
 * to -1. Transfers loop over partial results and interrupted calls, so a caller sees one complete
 * move, the end of the file or an error. Unsigned offsets are checked against the largest off_t
 * before they are cast; Lock and Unlock share that check through Region.
 */
#include "platform/file/nativefile.h"

#include "platform/file/path.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

    constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

    // Fills an OFD lock record; false when the start itself is beyond any offset.
    bool Region(struct flock& lock, short type, uint64_t position, uint64_t length)
    {
        if (position > kMaxOffset) {
            errno = EINVAL;
            return false;
        }
        // Clearing the record also sets l_pid to 0, which the F_OFD_ commands demand.
        lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(position);
        // Length 0 means "to the end of the file, however far it grows".
        lock.l_len = length > kMaxOffset - position ? 0 : static_cast<off_t>(length);
        return true;
    }

} // namespace

NativeFile::~NativeFile() { Close(); }

bool NativeFile::Open(
    std::string const& path, bool read, bool write, Disposition disposition, bool truncate, Access access)
{
    // An object holds one descriptor at a time, so the earlier file is closed first, and it stays
    // closed even if this open fails.
    Close();
    int flags = O_CLOEXEC;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (disposition == Disposition::CreateNew)
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    else if (disposition == Disposition::OpenAlways)
        flags |= O_CREAT;
    else if (disposition == Disposition::OpenExistingFile)
        flags |= O_NOFOLLOW | O_NONBLOCK;
    // A file checked after the open is emptied only once it passed.
    bool const truncateChecked = truncate && write && disposition == Disposition::OpenExistingFile;
    // Without write access `truncate` is ignored.
    if (truncate && write && !truncateChecked)
        flags |= O_TRUNC;
    m_fd = open(ResolvePath(path).c_str(), flags, access == Access::Private ? 0600 : 0666);
    if (m_fd < 0 || disposition != Disposition::OpenExistingFile)
        return m_fd >= 0;
    struct stat info { };
    int error = 0;
    // The checks ask the descriptor, not the path, so they judge the very file that was opened,
    // even if the name has been given to another since. O_NONBLOCK was wanted for the open alone
    // and is taken off before the caller reads or writes.
    if (fstat(m_fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if (info.st_nlink != 1)
        error = EMLINK;
    else if (fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    else if (truncateChecked && ftruncate(m_fd, 0) != 0)
        error = errno;
    if (error == 0)
        return true;
    // Closing may change errno, so the reason is put back afterwards.
    Close();
    errno = error;
    return false;
}

void NativeFile::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool NativeFile::Read(void* buffer, uint32_t count, uint32_t& done)
{
    done = 0;
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    auto* out = static_cast<char*>(buffer);
    // A read may bring fewer bytes than asked for: of 100, first 60 and then 40. On an error after
    // the first part, `done` still tells how much arrived.
    while (done < count) {
        ssize_t const got = read(m_fd, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return true;
}

bool NativeFile::Write(void const* buffer, uint32_t count, uint32_t& done)
{
    done = 0;
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    auto const* in = static_cast<char const*>(buffer);
    // After a failure `done` counts the bytes already written, which stay in the file.
    while (done < count) {
        ssize_t const put = write(m_fd, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<uint32_t>(put);
    }
    return true;
}

bool NativeFile::ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t& done)
{
    done = 0;
    // A position above kMaxOffset does not fit off_t, so it is refused before the cast. When the
    // handle is closed as well, EBADF is the reason given.
    if (m_fd < 0 || position > kMaxOffset) {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return false;
    }
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t const got = pread(m_fd, out + done, count - done, static_cast<off_t>(position + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return true;
}

bool NativeFile::WriteAt(uint64_t position, void const* buffer, uint32_t count, uint32_t& done)
{
    done = 0;
    if (m_fd < 0 || position > kMaxOffset) {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return false;
    }
    auto const* in = static_cast<char const*>(buffer);
    while (done < count) {
        // pwrite leaves the file position alone, so each round has to work out its own offset.
        ssize_t const put = pwrite(m_fd, in + done, count - done, static_cast<off_t>(position + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<uint32_t>(put);
    }
    return true;
}

bool NativeFile::Seek(int64_t offset, Whence whence, uint64_t& position)
{
    int const how = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
    // End with offset -10 in a file of 100 bytes gives 90. `position` is written only on success.
    off_t const result = lseek(m_fd, static_cast<off_t>(offset), how);
    if (result < 0)
        return false;
    position = static_cast<uint64_t>(result);
    return true;
}

bool NativeFile::GetSize(uint64_t& size)
{
    struct stat info { };
    if (fstat(m_fd, &info) != 0)
        return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool NativeFile::GetState(FileState& state)
{
    struct stat info { };
    if (fstat(m_fd, &info) != 0)
        return false;
    constexpr int64_t kNano = 1000000000;
    state.device = static_cast<uint64_t>(info.st_dev);
    state.inode = static_cast<uint64_t>(info.st_ino);
    state.size = static_cast<uint64_t>(info.st_size);
    state.links = static_cast<uint64_t>(info.st_nlink);
    // Widened to 64 bits before the multiplication; 5 s and 250 ns give 5000000250.
    state.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * kNano + info.st_mtim.tv_nsec;
    state.changed = static_cast<int64_t>(info.st_ctim.tv_sec) * kNano + info.st_ctim.tv_nsec;
    return true;
}

bool NativeFile::SetSize(uint64_t size)
{
    if (size > kMaxOffset) {
        errno = EINVAL;
        return false;
    }
    int result = 0;
    while ((result = ftruncate(m_fd, static_cast<off_t>(size))) != 0 && errno == EINTR) { }
    return result == 0;
}

bool NativeFile::DataSync()
{
    int result = 0;
    while ((result = fdatasync(m_fd)) != 0 && errno == EINTR) { }
    return result == 0;
}

bool NativeFile::Lock(uint64_t position, uint64_t length, bool exclusive, bool wait, bool& wouldBlock)
{
    wouldBlock = false;
    struct flock lock { };
    if (!Region(lock, exclusive ? F_WRLCK : F_RDLCK, position, length))
        return false;
    int result = 0;
    // fcntl wants the file open for writing for an exclusive lock and for reading for a shared
    // one. A wait cut short by a signal starts again.
    while ((result = fcntl(m_fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock)) != 0 && errno == EINTR) { }
    if (result == 0)
        return true;
    // POSIX lets a held region be reported by either code; other failures leave wouldBlock false.
    if (!wait && (errno == EAGAIN || errno == EACCES))
        wouldBlock = true;
    return false;
}

bool NativeFile::Unlock(uint64_t position, uint64_t length)
{
    struct flock lock { };
    // Region turns the same position and length into the same range as in Lock, so a region that
    // was stretched to the end of the file is released in full.
    if (!Region(lock, F_UNLCK, position, length))
        return false;
    return fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace platform
