/*
 * Reads, writes, seeks and locks byte regions of a file with 64-bit positions, through a native
 * handle. Open, Create and CreateOrOpen meet in OpenWith, and the lock calls end in
 * Internal_LockRegion or Internal_UnlockRegion. File64Base builds two locked writes from such
 * calls: take an exclusive lock to the end of the file, write, unlock. Calls that need an open
 * handle log an error and return false without one.
 */
#include "groundwork/file/file64.h"

#include "groundwork/core/errortext.h"
#include "groundwork/log/log.h"

#include <cinttypes>
#include <utility>

namespace {

ox::log::Log const log("system.file64");

} // namespace

File64Base::File64Base(std::string name)
    : m_name(std::move(name))
{
}

// Zero asks for the default set of flags. The argument is changed in place, so the caller goes on
// with the replaced value.
void File64Base::PreOpenFlags(int32_t& flags)
{
    if (flags == 0)
        flags = 9;
}

bool File64Base::ExclusiveWriteBuffer(char const* buffer, uint32_t count)
{
    // The write moves the file position, so the start is kept here for the unlock; both calls must
    // name the same region.
    uint64_t position = 0;
    if (!GetFilePosition(position))
        return log.Error("Get fileposition failed. %s", Windows_GetLastErrorString());
    if (!LockRegionBlockingExclusive_ToEndOfFile(position))
        return false;
    bool const written = WriteBuffer(buffer, count);
    // The lock is released whether or not the write worked, and the result tells only about the
    // write.
    UnlockRegion_ToEndOfFile(position);
    return written;
}

bool File64Base::ExclusiveAppend(char const* buffer, uint32_t count)
{
    // Seeking by 0 from the end reports the file's end in this variable, which is where the lock
    // starts.
    uint64_t end = 0;
    if (!SetFilePosition(0, end, XFILESEEK_END))
        return log.Error("Get fileposition failed. %s", Windows_GetLastErrorString());
    if (!LockRegionBlockingExclusive_ToEndOfFile(end))
        return false;
    // The file may have grown while this handle waited for the lock.
    uint64_t now = 0;
    // If the end was 1000 and another writer added 50 bytes during the wait, this seek goes to
    // 1050. The lock taken from 1000 still covers that place.
    bool const moved = SetFilePosition(0, now, XFILESEEK_END);
    bool const written = moved && WriteBuffer(buffer, count);
    // Uses `end` rather than `now`, because the region was locked from there.
    bool const unlocked = UnlockRegion_ToEndOfFile(end);
    return moved && written && unlocked;
}

File64::File64(std::string name)
    : File64Base(std::move(name))
{
}

// Closes the handle directly, since Close logs an error when nothing is open.
File64::~File64() { m_handle.Close(); }

bool File64::PreOpen(int32_t& flags)
{
    // An earlier handle is given up first, so a failed open leaves the object without one.
    m_handle.Close();
    PreOpenFlags(flags);
    return true;
}

bool File64::OpenWith(char const* operation, char const* failure, int32_t flags, platform::NativeFile::Disposition how)
{
    // May replace `flags`, so the access bits are tested only after it.
    PreOpen(flags);
    bool const read = (flags & (XFILE64_READWRITE | XFILE64_READ)) != 0;
    bool const write = (flags & (XFILE64_READWRITE | XFILE64_WRITE)) != 0;
    // Without a read or write bit the file is opened for reading. The write bit alone does not add
    // read access.
    if (!m_handle.Open(m_name, read || !write, write, how, (flags & XFILE64_TRUNCATE) != 0))
        return log.Error(
            "%s: File: %s %s CreateFile failed: %s", operation, m_name.c_str(), failure, Windows_GetLastErrorString());
    return true;
}

bool File64::Open(int32_t flags)
{
    return OpenWith("File64::Open", "Unable to open file.", flags, platform::NativeFile::Disposition::OpenExisting);
}

bool File64::Create(int32_t flags)
{
    return OpenWith("File64::Create", "Unable to create file.", flags, platform::NativeFile::Disposition::CreateNew);
}

bool File64::CreateOrOpen(int32_t flags)
{
    return OpenWith(
        "File64::CreateOrOpen", "Unable to create or open file.", flags, platform::NativeFile::Disposition::OpenAlways);
}

// A second call in a row returns false, as the handle is already gone.
bool File64::Close()
{
    if (!HasHandle("File64::Close"))
        return false;
    m_handle.Close();
    return true;
}

bool File64::HasHandle(char const* operation) const
{
    if (m_handle.IsOpen())
        return true;
    return log.Error("%s File: %s, no open handle. ", operation, m_name.c_str());
}

// Succeeds only when all `count` bytes arrive. With 10 bytes left and a count of 16, the result is
// false with `atEnd` still false and 10 bytes in the buffer; the next call gets 0 bytes and sets
// `atEnd`.
bool File64::ReadBuffer(char* buffer, uint32_t count, bool& atEnd)
{
    atEnd = false;
    char const* operation = "File64::ReadBuffer";
    if (!HasHandle(operation))
        return false;
    if (m_trace == 1)
        log.Debug("%s File: %s. Reading buffer: Size: %u ", operation, m_name.c_str(), static_cast<unsigned>(count));
    uint32_t done = 0;
    if (!m_handle.Read(buffer, count, done)) {
        if (done == 0) {
            atEnd = true;
            return log.Error("%s File: %s: We are at the end of the file. ReadFile failed: %s. ", operation,
                m_name.c_str(), Windows_GetLastErrorString());
        }
        return log.Error("%s File: %s: Unable to read from file. ReadFile failed: %s. ", operation, m_name.c_str(),
            Windows_GetLastErrorString());
    }
    // Tested before the zero check, so a successful read of 0 requested bytes does not count as
    // the end.
    if (done == count)
        return true;
    if (done == 0) {
        atEnd = true;
        return log.Error("%s File: %s: We are at the end of the file. ", operation, m_name.c_str());
    }
    return log.Error("%s File: %s: Unable to read from file. ", operation, m_name.c_str());
}

bool File64::WriteBuffer(char const* buffer, uint32_t count)
{
    char const* operation = "File64::WriteBuffer";
    if (!HasHandle(operation))
        return false;
    if (m_trace == 1)
        log.Debug("%s File: %s. Writing buffer: Size: %u. ", operation, m_name.c_str(), static_cast<unsigned>(count));
    uint32_t done = 0;
    if (!m_handle.Write(buffer, count, done))
        return log.Error("%s: File: %s: Unable to write to file. WriteFile failed: %s. ", operation, m_name.c_str(),
            Windows_GetLastErrorString());
    // A partial write is a failure, even though some bytes may already be in the file.
    if (done != count)
        return log.Error("%s: File: %s: Unable to write to file (written bytes does not equal requested bytes).",
            operation, m_name.c_str());
    return true;
}

bool File64::SetFilePosition(uint64_t position, uint64_t& newPosition, SEEKMODE mode)
{
    char const* operation = "File64::SetFilePosition";
    // Reset first, so the caller finds 0 after an invalid mode or without an open handle.
    newPosition = 0;
    if (!HasHandle(operation))
        return false;
    platform::NativeFile::Whence whence {};
    switch (mode) {
    case XFILESEEK_START:
        whence = platform::NativeFile::Whence::Start;
        break;
    case XFILESEEK_CURRENT:
        whence = platform::NativeFile::Whence::Current;
        break;
    case XFILESEEK_END:
        whence = platform::NativeFile::Whence::End;
        break;
    default:
        return log.Error("%s: File: %s: Invalid seek method (valid are XFILESEEK_START, XFILESEEK_CURRENT and "
                         "XFILESEEK_END). ",
            operation, m_name.c_str());
    }
    if (m_trace == 1)
        log.Debug("File: %s Setting fileposition %" PRIu64, m_name.c_str(), position);
    // The cast gives the position a sign: a caller moves back 10 bytes by passing -10 converted to
    // uint64_t, with XFILESEEK_CURRENT or XFILESEEK_END.
    if (!m_handle.Seek(static_cast<int64_t>(position), whence, newPosition))
        return log.Error("%s: File: %s: Unable to set fileposition. SetFilePointer failed: %s ", operation,
            m_name.c_str(), Windows_GetLastErrorString());
    return true;
}

bool File64::GetFilePosition(uint64_t& position)
{
    char const* operation = "File64::GetFilePosition";
    if (!HasHandle(operation))
        return false;
    // A move of 0 from the current place reports the position without changing it.
    if (!m_handle.Seek(0, platform::NativeFile::Whence::Current, position))
        return log.Error("%s: File: %s: Unable to get fileposition. SetFilePosition failed: %s. ", operation,
            m_name.c_str(), Windows_GetLastErrorString());
    if (m_trace == 1)
        log.Debug("File: %s Getting fileposition: %" PRIu64, m_name.c_str(), position);
    return true;
}

bool File64::GetSize(uint64_t& size)
{
    char const* operation = "File64::GetSize";
    if (!HasHandle(operation))
        return false;
    if (!m_handle.GetSize(size))
        return log.Error("%s: File: %s: Unable to get file size. GetFileInformationByHandle failed: %s ", operation,
            m_name.c_str(), Windows_GetLastErrorString());
    if (m_trace == 1)
        log.Debug("File: %s Getting filesize: %" PRIu64, m_name.c_str(), size);
    return true;
}

std::string File64::Describe(uint64_t position, uint64_t length) const
{
    return "File: " + m_name + " Pos: " + std::to_string(position) + " Length: " + std::to_string(length);
}

// `wouldBlock` separates two kinds of false: when set, the region could not be had without
// waiting; when clear, the lock failed with an error that was logged.
bool File64::Internal_LockRegion(
    FILELOCKMODE mode, FILELOCKTYPE type, uint64_t position, uint64_t length, bool& wouldBlock)
{
    wouldBlock = false;
    std::string const description = Describe(position, length);
    if (!m_handle.IsOpen())
        return log.Error("%s %s. No open handle. ", "Lock region.", description.c_str());
    bool const blocking = mode != FILELOCKMODE_NONBLOCKING;
    if (m_trace == 1)
        log.Debug("Lock region. %s Mode: %s Type: %s ", description.c_str(), blocking ? "Blocking" : "NonBlocking",
            type == FILELOCKTYPE_EXCLUSIVE ? "WriteOnly(exclusive)" : "SharedRead");
    if (m_handle.Lock(position, length, type == FILELOCKTYPE_EXCLUSIVE, blocking, wouldBlock))
        return true;
    // Not logged: a caller that chose not to wait expects this answer and can try again.
    if (wouldBlock)
        return false;
    if (!blocking)
        return log.Error("%s %s: When trying to lock fileregion(nonblocking), unable to set lock. LockFileEx failed: "
                         "%s. ",
            "Lock region.", description.c_str(), Windows_GetLastErrorString());
    return log.Error("%s %s: When trying to lock fileregion, unable to set lock. LockFileEx failed: %s.",
        "Lock region.", description.c_str(), Windows_GetLastErrorString());
}

bool File64::Internal_UnlockRegion(uint64_t position, uint64_t length)
{
    std::string const description = Describe(position, length);
    if (!m_handle.IsOpen())
        return log.Error("Unlock: %s. No open handle. ", description.c_str());
    if (m_trace == 1)
        log.Debug("Unlock region. %s. ", description.c_str());
    if (!m_handle.Unlock(position, length))
        return log.Error("Unlock region. %s: When trying to unlock fileregion, unable to unlock. UnlockFileEx failed: "
                         "%s",
            description.c_str(), Windows_GetLastErrorString());
    return true;
}

bool File64::LockRegionBlockingShared(uint64_t position, uint64_t length)
{
    // The blocking calls have no way to pass this on, so their caller sees just the result.
    bool wouldBlock = false;
    return Internal_LockRegion(FILELOCKMODE_BLOCKING, FILELOCKTYPE_SHARED, position, length, wouldBlock);
}

bool File64::LockRegionBlockingShared_ToEndOfFile(uint64_t position)
{
    // ~position is the largest 64-bit value minus position, so position plus length ends exactly
    // at that value and cannot overflow. For position 100 the length is 2^64 - 101. The region
    // thus also covers bytes added to the file later.
    return LockRegionBlockingShared(position, ~position);
}

bool File64::LockRegionBlockingExclusive(uint64_t position, uint64_t length)
{
    bool wouldBlock = false;
    return Internal_LockRegion(FILELOCKMODE_BLOCKING, FILELOCKTYPE_EXCLUSIVE, position, length, wouldBlock);
}

bool File64::LockRegionBlockingExclusive_ToEndOfFile(uint64_t position)
{
    return LockRegionBlockingExclusive(position, ~position);
}

bool File64::LockRegionNonBlockingShared(uint64_t position, uint64_t length, bool& wouldBlock)
{
    return Internal_LockRegion(FILELOCKMODE_NONBLOCKING, FILELOCKTYPE_SHARED, position, length, wouldBlock);
}

bool File64::LockRegionNonBlockingShared_ToEndOfFile(uint64_t position, bool& wouldBlock)
{
    return LockRegionNonBlockingShared(position, ~position, wouldBlock);
}

bool File64::LockRegionNonBlockingExclusive(uint64_t position, uint64_t length, bool& wouldBlock)
{
    return Internal_LockRegion(FILELOCKMODE_NONBLOCKING, FILELOCKTYPE_EXCLUSIVE, position, length, wouldBlock);
}

bool File64::LockRegionNonBlockingExclusive_ToEndOfFile(uint64_t position, bool& wouldBlock)
{
    return LockRegionNonBlockingExclusive(position, ~position, wouldBlock);
}

bool File64::UnlockRegion(uint64_t position, uint64_t length) { return Internal_UnlockRegion(position, length); }

// The length is derived from the position, so pass the position given to the matching lock call;
// another one would name a different region.
bool File64::UnlockRegion_ToEndOfFile(uint64_t position) { return Internal_UnlockRegion(position, ~position); }
