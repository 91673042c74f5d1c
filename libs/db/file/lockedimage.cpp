#include "db/file/lockedimage.h"

#include "db/file/filelock.h"
#include "db/file/practicepath.h"
#include "platform/atomicreplace.h"

namespace db {

namespace {
    // A practice database holds one player's data: far below this.
    constexpr uint64_t kMaxSize = 256u << 20;
    using Disposition = platform::NativeFile::Disposition;
    constexpr auto kPrivate = platform::NativeFile::Access::Private;
}

bool LockedImage::Open(char const* name)
{
    m_path = PracticePath(name);
    m_bytes.clear();
    if (!OpenPracticeFile(m_lock, m_path + ".lock"))
        return false;
    if (!AcquireFileLock(m_lock))
        return false;
    platform::NativeFile file;
    uint64_t size = 0;
    if (!file.Open(m_path, true, true, Disposition::OpenAlways, false, kPrivate) || !file.GetSize(size))
        return false;
    if (size > kMaxSize)
        return false;
    m_bytes.resize(static_cast<size_t>(size));
    uint32_t done = 0;
    if (!file.Read(m_bytes.data(), static_cast<uint32_t>(size), done))
        return false;
    m_bytes.resize(done);
    return true;
}

bool LockedImage::Replace(std::vector<uint8_t> const& bytes)
{
    if (!m_lock.IsOpen() || !platform::ReplaceFileAtomically(m_path, bytes.data(), bytes.size()))
        return false;
    m_bytes = bytes;
    return true;
}

} // namespace db
