#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Whole-file and folder jobs. Every path goes through ResolvePath first, so
// '\' separators and mixed-case names work. On failure the functions return
// false and leave the reason in errno (see errortext.h).

[[nodiscard]] bool FileExists(std::string const& path); // any entry that is not a folder
[[nodiscard]] bool FolderExists(std::string const& path); // a folder
bool RemoveFile(std::string const& path);
bool RenameFile(std::string const& from, std::string const& to);
// Copies the bytes of `from` over `to` (created or emptied).
bool CopyFile(std::string const& from, std::string const& to);
// Copies the rest of the file open as descriptor `from` to the file open as
// `to`, each from its current offset. The kernel copies without bringing the
// bytes up here where it can; where it cannot (another file system, an older
// kernel), large pieces keep the system calls few.
bool CopyOpenFile(int from, int to);
// Gives the owner read and write permission.
bool MakeReadWrite(std::string const& path);
// True when this process may write into `path` (a file, or a folder to make
// entries in), as its permissions say.
[[nodiscard]] bool IsWritable(std::string const& path);

// Durable changes, for writers that must survive a crash at any moment.
// They take paths as given (no ResolvePath): a transaction names exactly the
// entries it made.

// Returns once the file's data and size are on the disk.
bool SyncFile(std::string const& path);
// Returns once the folder's entries (names made, renamed or removed) are on
// the disk.
bool SyncFolder(std::string const& path);
// Returns once everything written to the file system that holds `path` is on
// the disk: one flush for a whole batch of files.
bool SyncFileSystem(std::string const& path);
// A second name for an existing file (same data, no copy). Fails when
// `link` exists or the two lie on different file systems.
bool CreateHardLink(std::string const& existing, std::string const& link);
// Puts `from` in the place of `to` in one step, replacing what is there:
// readers see the old file or the new one, never a part. Fails (EXDEV)
// rather than copy when the two lie on different file systems.
bool RenameOver(std::string const& from, std::string const& to);

// Creates one folder with the process umask (never world-writable by itself).
// True also when the folder already exists.
bool CreateFolder(std::string const& path);
// Removes one empty folder.
bool RemoveFolder(std::string const& path);

bool GetCurrentFolder(std::string& path);
bool SetCurrentFolder(std::string const& path);

// The last-write time as a Windows file time: 100 ns ticks since 1601-01-01 UTC.
bool GetLastWriteTime(std::string const& path, uint64_t& fileTime);
inline void SplitFileTime(uint64_t fileTime, uint32_t& low, uint32_t& high)
{
    low = static_cast<uint32_t>(fileTime);
    high = static_cast<uint32_t>(fileTime >> 32);
}

// Bytes available to this user on the file system that holds `path` (or its
// nearest existing parent, so a folder still to be created can be checked).
bool GetFreeDiskSpace(std::string const& path, uint64_t& bytes);
// Makes every later GetFreeDiskSpace answer `bytes`; a negative value restores
// the real answer.
void SetFreeDiskSpaceForTesting(int64_t bytes);

struct DirectoryEntry {
    std::string name;
    bool isFolder { false };
    // Names starting with '.' (other than "." and "..") stand for the hidden
    // attribute of the system the data files come from.
    bool isHidden { false };
};

// True when `name` matches a wildcard pattern the way the system's data files
// expect: '*' any run, '?' one character, no regard to ASCII case, and a
// pattern ending in ".*" also matches the name without an extension, so "*.*"
// matches every name.
[[nodiscard]] bool MatchesPattern(std::string const& name, std::string const& pattern);

// Every entry of `folder` whose name matches `pattern`, "." and ".." included
// when they match, in name order. False when the folder cannot be read.
bool ListFolder(std::string const& folder, std::string const& pattern, std::vector<DirectoryEntry>& entries);

} // namespace platform
