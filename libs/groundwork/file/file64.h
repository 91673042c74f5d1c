#pragma once

#include "platform/file/nativefile.h"

#include <cstdint>
#include <string>

enum SEEKMODE {
    XFILESEEK_START = 1,
    XFILESEEK_CURRENT = 2,
    XFILESEEK_END = 3,
};

enum FILELOCKMODE {
    FILELOCKMODE_BLOCKING = 1,
    FILELOCKMODE_NONBLOCKING = 2,
};

enum FILELOCKTYPE {
    FILELOCKTYPE_EXCLUSIVE = 1, // writers
    FILELOCKTYPE_SHARED = 2, // readers
};

// Open flags of File64.
enum : int32_t {
    XFILE64_READWRITE = 0x1,
    XFILE64_READ = 0x2,
    XFILE64_WRITE = 0x4,
    XFILE64_NOSHARE = 0x10, // accepted; other handles are not kept out
    XFILE64_TRUNCATE = 0x20, // empty the file when opened for writing
    XFILE64_RANDOM = 0x40, // access hints, accepted and ignored
    XFILE64_SEQUENTIAL = 0x80,
};

// A 64-bit file with byte-range locks, the means by which several processes
// (or several handles in one process) share one file: writers lock the region
// from their position to the end of the file. Locks belong to the handle, so
// two File64 objects on one file conflict like two processes. The locks are
// advisory: they keep out other lockers, not plain reads and writes.
class File64Base {
public:
    explicit File64Base(std::string name);
    virtual ~File64Base() = default;
    File64Base(File64Base const&) = delete;
    File64Base& operator=(File64Base const&) = delete;

    // Closes a handle still open and turns flags 0 into read-write.
    virtual bool PreOpen(int32_t& flags) = 0;
    virtual bool Open(int32_t flags) = 0; // existing file only
    virtual bool Create(int32_t flags) = 0; // new file only
    virtual bool CreateOrOpen(int32_t flags) = 0; // either
    virtual bool Close() = 0;
    // True only when exactly `count` bytes were read; `atEnd` is set when
    // nothing could be read.
    virtual bool ReadBuffer(char* buffer, uint32_t count, bool& atEnd) = 0;
    virtual bool WriteBuffer(char const* buffer, uint32_t count) = 0;
    // Write at the position while holding an exclusive lock from there to the
    // end of the file.
    virtual bool ExclusiveWriteBuffer(char const* buffer, uint32_t count);
    // Append under an exclusive lock from the end of the file on.
    virtual bool ExclusiveAppend(char const* buffer, uint32_t count);
    // For XFILESEEK_CURRENT and XFILESEEK_END `position` is a signed move in
    // two's complement.
    virtual bool SetFilePosition(uint64_t position, uint64_t& newPosition, SEEKMODE mode) = 0;
    virtual bool GetFilePosition(uint64_t& position) = 0;
    virtual bool GetSize(uint64_t& size) = 0;
    virtual bool LockRegionBlockingShared(uint64_t position, uint64_t length) = 0;
    virtual bool LockRegionBlockingShared_ToEndOfFile(uint64_t position) = 0;
    virtual bool LockRegionBlockingExclusive(uint64_t position, uint64_t length) = 0;
    virtual bool LockRegionBlockingExclusive_ToEndOfFile(uint64_t position) = 0;
    virtual bool LockRegionNonBlockingShared(uint64_t position, uint64_t length, bool& wouldBlock) = 0;
    virtual bool LockRegionNonBlockingShared_ToEndOfFile(uint64_t position, bool& wouldBlock) = 0;
    virtual bool LockRegionNonBlockingExclusive(uint64_t position, uint64_t length, bool& wouldBlock) = 0;
    virtual bool LockRegionNonBlockingExclusive_ToEndOfFile(uint64_t position, bool& wouldBlock) = 0;
    virtual bool UnlockRegion(uint64_t position, uint64_t length) = 0;
    virtual bool UnlockRegion_ToEndOfFile(uint64_t position) = 0;

    void GetName(std::string& name) const { name = m_name; }
    static void PreOpenFlags(int32_t& flags);
    // 1 writes a trace line for every operation.
    void SetTrace(int32_t trace) { m_trace = trace; }

protected:
    std::string m_name;
    platform::NativeFile m_handle;
    int32_t m_trace { 0 };
};

class File64 : public File64Base {
public:
    explicit File64(std::string name);
    ~File64() override;

    bool PreOpen(int32_t& flags) override;
    bool Open(int32_t flags) override;
    bool Create(int32_t flags) override;
    bool CreateOrOpen(int32_t flags) override;
    bool Close() override;
    bool ReadBuffer(char* buffer, uint32_t count, bool& atEnd) override;
    bool WriteBuffer(char const* buffer, uint32_t count) override;
    bool SetFilePosition(uint64_t position, uint64_t& newPosition, SEEKMODE mode) override;
    bool GetFilePosition(uint64_t& position) override;
    bool GetSize(uint64_t& size) override;
    bool LockRegionBlockingShared(uint64_t position, uint64_t length) override;
    bool LockRegionBlockingShared_ToEndOfFile(uint64_t position) override;
    bool LockRegionBlockingExclusive(uint64_t position, uint64_t length) override;
    bool LockRegionBlockingExclusive_ToEndOfFile(uint64_t position) override;
    bool LockRegionNonBlockingShared(uint64_t position, uint64_t length, bool& wouldBlock) override;
    bool LockRegionNonBlockingShared_ToEndOfFile(uint64_t position, bool& wouldBlock) override;
    bool LockRegionNonBlockingExclusive(uint64_t position, uint64_t length, bool& wouldBlock) override;
    bool LockRegionNonBlockingExclusive_ToEndOfFile(uint64_t position, bool& wouldBlock) override;
    bool UnlockRegion(uint64_t position, uint64_t length) override;
    bool UnlockRegion_ToEndOfFile(uint64_t position) override;

private:
    bool OpenWith(char const* operation, char const* failure, int32_t flags, platform::NativeFile::Disposition how);
    bool Internal_LockRegion(
        FILELOCKMODE mode, FILELOCKTYPE type, uint64_t position, uint64_t length, bool& wouldBlock);
    bool Internal_UnlockRegion(uint64_t position, uint64_t length);
    bool HasHandle(char const* operation) const;
    std::string Describe(uint64_t position, uint64_t length) const;
};
