#include "platform/ipc/lockfile.h"

#include "platform/system/clock.h"
#include "platform/system/userfolders.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

    constexpr int64_t kPresenceByte = 0;
    constexpr int64_t kOwnershipByte = 1;
    constexpr int64_t kGuardByte = 2;
    // File content (not a lock range): 1 while some holder owns the mutex, so the
    // next owner can tell that the previous one died holding it.
    constexpr off_t kOwnedMarkerOffset = 8;

    bool SafeFolder(std::string const& path)
    {
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0)
            return false;
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
            errno = EACCES;
            return false;
        }
        return true;
    }

} // namespace

std::string LockFile::Folder()
{
    // One folder for every process of the user, whatever its environment
    // says of a runtime folder: a program started with one and another
    // started without must meet on the same name. Not the shared temporary
    // folder, where another user could take the name first: a folder below
    // the user's own data folder.
    std::string const data = UserBaseFolder("XDG_DATA_HOME", ".local/share");
    if (data.empty()) {
        errno = ENOENT;
        return {};
    }
    std::string const parent = data + "/Didiru";
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
    std::string const path = parent + "/casino-sync";
    return SafeFolder(path) ? path : std::string();
}

std::string LockFile::EscapeName(std::string const& key)
{
    static char const hex[] = "0123456789abcdef";
    std::string name = "n.";
    for (unsigned char c : key) {
        bool const plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '{' || c == '}' || c == '.';
        if (plain) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    if (name.size() > 200) {
        // Long names keep a readable head and a hash of the whole key.
        uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : key)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        name = name.substr(0, 180) + tail;
    }
    return name;
}

bool LockFile::SetLock(short type, int64_t start, bool wait)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(m_fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool LockFile::OthersPresent()
{
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kPresenceByte;
    probe.l_len = 1;
    if (::fcntl(m_fd, F_OFD_GETLK, &probe) != 0)
        return true; // cannot tell: assume alive rather than destroy a live object
    return probe.l_type != F_UNLCK;
}

bool LockFile::Open(std::string const& key, Mode mode, bool& existed)
{
    Close();
    existed = false;
    std::string const folder = Folder();
    if (folder.empty())
        return false;
    std::string const path = folder + "/" + EscapeName(key);
    int const flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (mode == Mode::CreateOrJoin ? O_CREAT : 0);
    for (;;) {
        m_fd = ::open(path.c_str(), flags, 0600);
        if (m_fd < 0)
            return false;
        struct stat own { };
        if (::fstat(m_fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != ::geteuid()) {
            int const error = errno ? errno : EACCES;
            ::close(m_fd);
            m_fd = -1;
            errno = error;
            return false;
        }
        if (!SetLock(F_WRLCK, kGuardByte, true)) {
            int const error = errno;
            ::close(m_fd);
            m_fd = -1;
            errno = error;
            return false;
        }
        // A last holder may have removed the file between our open and our guard;
        // then this descriptor names a dead file and we start again.
        struct stat current { };
        if (::stat(path.c_str(), &current) == 0 && current.st_dev == own.st_dev && current.st_ino == own.st_ino)
            break;
        ::close(m_fd);
        m_fd = -1;
        if (mode == Mode::JoinExisting) {
            errno = ENOENT;
            return false;
        }
    }
    m_path = path;
    existed = OthersPresent();
    if (!existed) {
        if (mode == Mode::JoinExisting) {
            // Left behind by holders that died; nobody can be using it.
            ::unlink(m_path.c_str());
            ::close(m_fd);
            m_fd = -1;
            m_path.clear();
            errno = ENOENT;
            return false;
        }
        char const clear = 0;
        if (::pwrite(m_fd, &clear, 1, kOwnedMarkerOffset) != 1) {
            int const error = errno;
            Close();
            errno = error;
            return false;
        }
    }
    if (!SetLock(F_RDLCK, kPresenceByte, true)) {
        int const error = errno;
        Close();
        errno = error;
        return false;
    }
    return true;
}

void LockFile::Unguard()
{
    if (m_fd >= 0)
        SetLock(F_UNLCK, kGuardByte, false);
}

void LockFile::Close()
{
    if (m_fd < 0)
        return;
    int const savedErrno = errno;
    if (SetLock(F_WRLCK, kGuardByte, true)) {
        SetLock(F_UNLCK, kPresenceByte, false);
        if (!OthersPresent())
            ::unlink(m_path.c_str());
    }
    ::close(m_fd); // releases every lock of this descriptor
    m_fd = -1;
    m_path.clear();
    errno = savedErrno;
}

LockFile::LockResult LockFile::LockOwnership(uint32_t timeout, bool& abandoned)
{
    abandoned = false;
    if (m_fd < 0) {
        errno = EBADF;
        return LockResult::Failed;
    }
    if (timeout == 0xFFFFFFFFu) {
        if (!SetLock(F_WRLCK, kOwnershipByte, true))
            return LockResult::Failed;
    } else {
        // The kernel has no timed lock wait; poll with a growing pause.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
        uint32_t pause = 1;
        while (!SetLock(F_WRLCK, kOwnershipByte, false)) {
            if (errno != EAGAIN && errno != EACCES)
                return LockResult::Failed;
            auto const now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return LockResult::TimedOut;
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            SleepMilliseconds(static_cast<uint32_t>(std::min<int64_t>(left, pause)));
            pause = std::min<uint32_t>(pause * 2, 20);
        }
    }
    char marker = 0;
    if (::pread(m_fd, &marker, 1, kOwnedMarkerOffset) == 1 && marker == 1)
        abandoned = true;
    char const owned = 1;
    if (::pwrite(m_fd, &owned, 1, kOwnedMarkerOffset) != 1) {
        int const error = errno;
        SetLock(F_UNLCK, kOwnershipByte, false);
        errno = error;
        return LockResult::Failed;
    }
    return LockResult::Locked;
}

bool LockFile::UnlockOwnership()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    char const free = 0;
    bool const cleared = ::pwrite(m_fd, &free, 1, kOwnedMarkerOffset) == 1;
    return SetLock(F_UNLCK, kOwnershipByte, false) && cleared;
}

} // namespace platform
