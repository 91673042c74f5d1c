#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What fstat tells of an open file: which file it is, its size, and when its
// content (modified) or its entry (changed) last changed, in nanoseconds.
// links is 0 once the file has been deleted or replaced under its name.
struct FileState {
    uint64_t device { 0 };
    uint64_t inode { 0 };
    uint64_t size { 0 };
    uint64_t links { 0 };
    int64_t modified { 0 };
    int64_t changed { 0 };
    bool operator==(FileState const&) const = default;
};

// An unbuffered file handle with byte-range locks. The locks belong to the
// handle (open file description), not to the process, so two NativeFile
// objects on one file conflict with each other even inside one process.
// Failures return false and leave the reason in errno.
class NativeFile {
public:
    enum class Disposition { OpenExisting, CreateNew, OpenAlways, OpenExistingFile };
    enum class Whence { Start, Current, End };
    // Who may read and write a file the open creates: Shared leaves it to the
    // umask; Private makes it the owner's alone (0600), for files that hold
    // passwords or other secrets of the user.
    enum class Access { Shared, Private };

    NativeFile() = default;
    ~NativeFile();
    NativeFile(NativeFile const&) = delete;
    NativeFile& operator=(NativeFile const&) = delete;

    // `path` goes through ResolvePath. `truncate` empties an existing file.
    // CreateNew fails (EEXIST) when any entry stands at the name, a link too,
    // even one that points nowhere: it never writes through a planted link.
    // OpenExistingFile opens an existing plain file that has no other name
    // and never goes through a link: a link at the name fails with ELOOP, a
    // folder, FIFO or device with EINVAL (without waiting on a FIFO), a file
    // with a second hard link with EMLINK.
    bool Open(std::string const& path, bool read, bool write, Disposition disposition, bool truncate,
        Access access = Access::Shared);
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }

    // `done` receives the bytes moved; a read of 0 bytes at the end succeeds.
    bool Read(void* buffer, uint32_t count, uint32_t& done);
    bool Write(void const* buffer, uint32_t count, uint32_t& done);
    // As Read and Write, at `position`; the file position does not move.
    bool ReadAt(uint64_t position, void* buffer, uint32_t count, uint32_t& done);
    bool WriteAt(uint64_t position, void const* buffer, uint32_t count, uint32_t& done);
    bool Seek(int64_t offset, Whence whence, uint64_t& position);
    bool GetSize(uint64_t& size);
    bool GetState(FileState& state);
    // Cuts or extends the file to `size` bytes; the position does not move.
    bool SetSize(uint64_t size);
    // Returns once the data written so far (and the size) is on the disk.
    bool DataSync();

    // A region whose end lies beyond the largest file offset reaches to the
    // end of any file. With wait false a region held by another handle fails
    // at once with wouldBlock set.
    bool Lock(uint64_t position, uint64_t length, bool exclusive, bool wait, bool& wouldBlock);
    bool Unlock(uint64_t position, uint64_t length);

private:
    friend class FileView;
    int m_fd { -1 };
};

} // namespace platform
