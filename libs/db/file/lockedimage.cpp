#include "db/file/lockedimage.h"

#include "db/file/filelock.h"
#include "db/file/practicepath.h"
#include "platform/atomicreplace.h"

namespace db {

namespace {
    // A practice database holds one player's data: far below this.
    constexpr uint64_t kMaxSize = 256u << 20;
    constexpr uint64_t kWholeFile = ~uint64_t { 0 };
    using Disposition = platform::NativeFile::Disposition;
    constexpr auto kPrivate = platform::NativeFile::Access::Private;
}

bool LockedImage::Lock(char const* name)
{
    std::string path = PracticePath(name);
    if (path != m_path) {
        // Another data folder: nothing held belongs to it.
        Unlock();
        m_lock.Close();
        m_data.Close();
        Forget();
        m_path = std::move(path);
    }
    if (!m_lock.IsOpen() && !OpenPracticeFile(m_lock, m_path + ".lock"))
        return false;
    if (!AcquireFileLock(m_lock))
        return false;
    m_locked = true;
    return Refresh();
}

void LockedImage::Unlock()
{
    if (m_locked)
        (void)m_lock.Unlock(0, kWholeFile);
    m_locked = false;
}

void LockedImage::Forget()
{
    m_known = false;
    m_bytes.clear();
    ++m_generation;
}

bool LockedImage::Refresh()
{
    platform::FileState state;
    if (m_data.IsOpen() && (!m_data.GetState(state) || state.links == 0))
        m_data.Close();
    if (!m_data.IsOpen()) {
        Forget();
        if (!m_data.Open(m_path, true, true, Disposition::OpenAlways, false, kPrivate) || !m_data.GetState(state))
            return false;
    }
    if (m_known && state == m_state)
        return true;
    Forget();
    if (state.size > kMaxSize)
        return false;
    uint64_t ignored = 0;
    m_bytes.resize(static_cast<size_t>(state.size));
    uint32_t done = 0;
    if (!m_data.Seek(0, platform::NativeFile::Whence::Start, ignored)
        || !m_data.Read(m_bytes.data(), static_cast<uint32_t>(state.size), done)) {
        m_bytes.clear();
        return false;
    }
    m_bytes.resize(done);
    m_state = state;
    m_known = true;
    return true;
}

bool LockedImage::Replace(std::vector<uint8_t> const& bytes)
{
    if (!m_locked)
        return false;
    // Let the old file go first: one still open when the rename unlinks it
    // costs the file system an orphan record to write and then remove.
    m_data.Close();
    Forget();
    if (!platform::ReplaceFileAtomically(m_path, bytes.data(), bytes.size()))
        return false;
    platform::FileState state;
    if (m_data.Open(m_path, true, true, Disposition::OpenExisting, false, kPrivate) && m_data.GetState(state)
        && state.size == bytes.size()) {
        m_bytes = bytes;
        m_state = state;
        m_known = true;
    }
    return true;
}

} // namespace db
