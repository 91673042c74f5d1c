/*
 * Wraps the system's file and folder calls behind functions that return false with the reason in
 * errno. Lookups share StatResolved, the two kinds of folder creation share MakeFolder, and the
 * flushes share SyncOpened, which takes the flush call as a parameter. Both copy functions finish
 * their writes through WriteAll. ListFolder filters names through MatchesPattern, which relies on
 * Glob. The one piece of state is the forced free-space answer, which GetFreeDiskSpace checks
 * before it asks the system.
 */
#include "platform/file/filesystem.h"

#include "platform/file/path.h"
#include "platform/file/privatefile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

    // Negative means that no answer is forced. Relaxed order is enough, as no other data is
    // published through it.
    std::atomic<int64_t> s_freeSpaceForTesting { -1 };

    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr uint64_t kEpochDifference = 11644473600ull;

    // stat follows links, so a link counts as what it points to, and a dangling one fails.
    bool StatResolved(std::string const& path, struct stat& info)
    {
        if (path.empty()) {
            errno = ENOENT;
            return false;
        }
        return stat(ResolvePath(path).c_str(), &info) == 0;
    }

    // Writes all of `count` bytes; false on an error other than an
    // interruption, and on a write that moves nothing, which would repeat for ever.
    bool WriteAll(int fd, char const* data, size_t count)
    {
        while (count > 0) {
            ssize_t const written = write(fd, data, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            count -= static_cast<size_t>(written);
        }
        return true;
    }

    // tolower is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char.
    char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

    // For "aab" against "*ab", the star first takes nothing; 'a' matches, then 'a' fails against
    // 'b', so the star takes one character and "ab" matches. Remembering only the last star is
    // enough, because it can absorb whatever an earlier one would have to give up.
    bool Glob(char const* name, char const* pattern)
    {
        // Iterative wildcard match with one backtrack point for the last '*'.
        char const* star = nullptr;
        char const* resume = nullptr;
        while (*name) {
            // Tested before the literal comparison, so that a '*' in the name itself cannot use up
            // the wildcard.
            if (*pattern == '*') {
                star = pattern++;
                resume = name;
            } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
                ++pattern;
                ++name;
            } else if (star) {
                pattern = star + 1;
                name = ++resume;
            } else {
                return false;
            }
        }
        // The name is used up; stars left over match the empty rest, anything else does not.
        while (*pattern == '*')
            ++pattern;
        return *pattern == '\0';
    }

} // namespace

bool FileExists(std::string const& path)
{
    struct stat info { };
    return StatResolved(path, info) && !S_ISDIR(info.st_mode);
}

bool FolderExists(std::string const& path)
{
    struct stat info { };
    return StatResolved(path, info) && S_ISDIR(info.st_mode);
}

bool RemoveFile(std::string const& path) { return unlink(ResolvePath(path).c_str()) == 0; }

bool RenameFile(std::string const& from, std::string const& to)
{
    return rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
}

bool CopyFile(std::string const& from, std::string const& to)
{
    int const in = open(ResolvePath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int const out = open(ResolvePath(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        // close may change errno, so the reason of the failed open is kept across it.
        int const saved = errno;
        close(in);
        errno = saved;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t const got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    int const saved = errno;
    close(in);
    // A late write error can surface at close, so a failure here fails the copy and its errno
    // stands. Otherwise the errno of the loop is put back.
    if (close(out) != 0)
        ok = false;
    else
        errno = saved;
    return ok;
}

bool CopyOpenFile(int from, int to)
{
    bool kernelCopies = true;
    for (;;) {
        // Null offsets make the call use and advance the offsets of both descriptors, so the loop
        // below carries on wherever the kernel stopped.
        ssize_t const copied = copy_file_range(from, nullptr, to, nullptr, size_t { 1 } << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return true;
        if (errno == EINTR)
            continue;
        // These errors are taken to mean that the kernel cannot copy between these two files;
        // others end the copy.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) {
            kernelCopies = false;
            break;
        }
        return false;
    }
    if (kernelCopies)
        return true;
    constexpr size_t kPiece = size_t { 1 } << 20;
    // The nothrow form turns a failed allocation into a false return instead of an exception.
    std::unique_ptr<char[]> const piece(new (std::nothrow) char[kPiece]);
    if (!piece)
        return false;
    for (;;) {
        ssize_t const got = read(from, piece.get(), kPiece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!WriteAll(to, piece.get(), static_cast<size_t>(got)))
            return false;
    }
}

// Only the owner's bits are added: 0444 becomes 0644, and 0755 is left without a chmod. The mask
// drops the file type but keeps the set-id and sticky bits.
bool MakeReadWrite(std::string const& path)
{
    struct stat info { };
    std::string const resolved = ResolvePath(path);
    if (stat(resolved.c_str(), &info) != 0)
        return false;
    // Most files have both already; a chmod would still write the inode.
    mode_t const wanted = (info.st_mode & 07777) | S_IRUSR | S_IWUSR;
    if (wanted == (info.st_mode & 07777))
        return true;
    return chmod(resolved.c_str(), wanted) == 0;
}

bool IsWritable(std::string const& path) { return access(ResolvePath(path).c_str(), W_OK) == 0; }

namespace {

    // The mode, less the umask, applies only to a folder made here; one that already exists keeps
    // its own.
    bool MakeFolder(std::string const& path, mode_t mode)
    {
        std::string const resolved = ResolvePath(path);
        if (mkdir(resolved.c_str(), mode) == 0)
            return true;
        if (errno != EEXIST)
            return false;
        // mkdir reports EEXIST for a file of that name too, so only a folder, or a link to one,
        // counts as success.
        struct stat info { };
        if (stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return true;
        // stat may have replaced errno, and the caller should learn that the name is taken.
        errno = EEXIST;
        return false;
    }

} // namespace

bool CreateFolder(std::string const& path) { return MakeFolder(path, 0777); }

bool CreatePrivateFolder(std::string const& path) { return MakeFolder(path, 0700); }

bool RemoveFolder(std::string const& path) { return rmdir(ResolvePath(path).c_str()) == 0; }

namespace {

    // Opens `path` for a flush: folders need O_DIRECTORY, and a read-only
    // open works for files we may not write.
    bool SyncOpened(std::string const& path, int extraFlags, int (*flush)(int))
    {
        int const fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
        if (fd < 0)
            return false;
        int result = 0;
        while ((result = flush(fd)) != 0 && errno == EINTR) { }
        int const saved = errno;
        close(fd);
        errno = saved;
        return result == 0;
    }

} // namespace

// O_NOFOLLOW makes a link as the last component fail instead of syncing its target.
bool SyncFile(std::string const& path) { return SyncOpened(path, O_NOFOLLOW, fsync); }

bool SyncFolder(std::string const& path) { return SyncOpened(path, O_DIRECTORY, fsync); }

// The path only selects the file system; syncfs flushes all of it.
bool SyncFileSystem(std::string const& path) { return SyncOpened(path, 0, syncfs); }

bool CreateHardLink(std::string const& existing, std::string const& link)
{
    return ::link(existing.c_str(), link.c_str()) == 0;
}

bool RenameOver(std::string const& from, std::string const& to) { return rename(from.c_str(), to.c_str()) == 0; }

bool GetCurrentFolder(std::string& path)
{
    std::string buffer(4096, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            buffer.resize(buffer.find('\0'));
            path = std::move(buffer);
            return true;
        }
        // ERANGE means that the buffer is too small. It doubles from 4096 bytes, with 2 MiB as the
        // last size tried.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool SetCurrentFolder(std::string const& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    return chdir(ResolvePath(path).c_str()) == 0;
}

bool GetLastWriteTime(std::string const& path, uint64_t& fileTime)
{
    struct stat info { };
    if (!StatResolved(path, info))
        return false;
    // A time before 1970 is negative and wraps in the cast, but the sum wraps back: -1 gives
    // 11644473599. Each tick is 100 ns, so 250 ns adds 2 ticks.
    uint64_t const seconds = static_cast<uint64_t>(info.st_mtim.tv_sec) + kEpochDifference;
    fileTime = seconds * 10000000ull + static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100u;
    return true;
}

bool GetFreeDiskSpace(std::string const& path, uint64_t& bytes)
{
    int64_t const forced = s_freeSpaceForTesting.load(std::memory_order_relaxed);
    if (forced >= 0) {
        bytes = static_cast<uint64_t>(forced);
        return true;
    }
    std::string probe = ResolvePath(path.empty() ? std::string(".") : path);
    struct statvfs info { };
    // Drops the last component until something exists: with only "/data" there, "/data/new/sub" is
    // tried, then "/data/new", then "/data". A relative name without slashes falls back to "." and
    // "/new" to "/". Errors other than a missing or non-folder component end the search.
    while (statvfs(probe.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        while (!probe.empty() && probe.back() == '/')
            probe.pop_back();
        size_t const slash = probe.rfind('/');
        if (slash == std::string::npos)
            probe.assign(1, '.');
        else if (slash == 0)
            probe.assign(1, '/');
        else
            probe.resize(slash);
    }
    // f_bavail leaves out the blocks reserved for privileged users, and it counts in units of
    // f_frsize.
    bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

void SetFreeDiskSpaceForTesting(int64_t bytes) { s_freeSpaceForTesting.store(bytes, std::memory_order_relaxed); }

bool MatchesPattern(std::string const& name, std::string const& pattern)
{
    if (Glob(name.c_str(), pattern.c_str()))
        return true;
    // "name.*" also stands for "name": the extension may be missing.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
        return Glob(name.c_str(), pattern.substr(0, pattern.size() - 2).c_str());
    return false;
}

// Matches are added after what `entries` already holds and sorted only among themselves, by byte
// value, so upper case comes before lower case. `entries` is untouched when the folder cannot be
// opened.
bool ListFolder(std::string const& folder, std::string const& pattern, std::vector<DirectoryEntry>& entries)
{
    std::string const resolved = ResolvePath(folder.empty() ? std::string(".") : folder);
    DIR* dir = opendir(resolved.c_str());
    if (!dir)
        return false;
    std::vector<DirectoryEntry> found;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (!MatchesPattern(name, pattern))
            continue;
        DirectoryEntry item;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems give no type, and for a link the type says nothing of its target.
        // fstatat follows the link, and a dangling one is listed as no folder.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info { };
            isFolder = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        item.isFolder = isFolder;
        // Must come before `name` is moved from below.
        item.isHidden = name[0] == '.' && name != "." && name != "..";
        item.name = std::move(name);
        found.push_back(std::move(item));
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](auto const& a, auto const& b) { return a.name < b.name; });
    entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

} // namespace platform
