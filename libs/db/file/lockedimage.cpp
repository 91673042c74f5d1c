/*
 * Keeps a practice file whole in memory and decides, under the journal's lock, whether those bytes
 * are still good. Lock works out the path, opens the journal and runs Refresh, which lets the
 * journal play its entries in and then compares the count of changes and the file's state with
 * those kept. Replace measures new content against the kept bytes and commits only the stretches
 * that differ, so it belongs between a Lock that succeeded and Unlock.
 */
#include "db/file/lockedimage.h"

#include "db/file/practicepath.h"
#include "platform/file/atomicreplace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace db {

namespace {
    // A practice database holds one player's data: far below this.
    constexpr uint64_t kMaxSize = 256u << 20;
    using Disposition = platform::NativeFile::Disposition;
    constexpr auto kPrivate = platform::NativeFile::Access::Private;
}

LockedImage::~LockedImage()
{
    if (m_data.IsOpen())
        (void)m_journal.TryCheckpoint(m_data);
}

bool LockedImage::Lock(char const* name)
{
    std::string path = PracticePath(name);
    if (path != m_path) {
        // Another data folder: nothing held belongs to it.
        m_journal.Close();
        m_data.Close();
        Forget();
        m_path = std::move(path);
    }
    if (!m_journal.IsOpen() && !m_journal.Open(m_path + ".lock"))
        return false;
    // A Refresh that fails leaves the lock taken, which is why Unlock is due even then.
    return m_journal.Lock() && Refresh();
}

void LockedImage::Unlock() { m_journal.Unlock(); }

void LockedImage::Forget()
{
    m_known = false;
    m_bytes.clear();
    ++m_generation;
}

bool LockedImage::OpenData()
{
    if (m_data.Open(m_path, true, true, Disposition::OpenExisting, false, kPrivate))
        return true;
    // A file just made must keep its name after a crash, as its changes do.
    return errno == ENOENT && m_data.Open(m_path, true, true, Disposition::OpenAlways, false, kPrivate)
        && platform::SyncFolderOf(m_path);
}

bool LockedImage::Refresh()
{
    platform::FileState state;
    if (m_data.IsOpen() && (!m_data.GetState(state) || state.links == 0))
        m_data.Close();
    if (!m_data.IsOpen()) {
        Forget();
        if (!OpenData() || !m_data.GetState(state))
            return false;
    }
    if (!m_journal.Prepare(m_data, state))
        return false;
    uint64_t const changes = m_journal.Changes();
    // With a kept count of 7, a count of 8 means another connection's change and leads straight to
    // a new read; 7 with another state means an outside edit, so the journal is emptied first.
    if (m_known && changes == m_changes) {
        if (state == m_state)
            return true;
        // Changed by a hand that keeps no journal: what the journal holds
        // must never be played over it.
        if (!m_journal.Checkpoint(m_data))
            return false;
    }
    Forget();
    if (state.size > kMaxSize)
        return false;
    m_bytes.resize(static_cast<size_t>(state.size));
    uint32_t done = 0;
    if (!m_data.ReadAt(0, m_bytes.data(), static_cast<uint32_t>(state.size), done)) {
        m_bytes.clear();
        return false;
    }
    m_bytes.resize(done);
    m_state = state;
    m_changes = m_journal.Changes();
    m_known = true;
    return true;
}

bool LockedImage::Replace(std::vector<uint8_t> const& bytes, size_t recordSize)
{
    if (!m_data.IsOpen() || recordSize == 0)
        return false;
    std::vector<Piece> pieces;
    for (size_t at = 0; at < bytes.size(); at += recordSize) {
        size_t const length = std::min(recordSize, bytes.size() - at);
        // A record that reaches past the old end counts as changed: with records of 100 bytes and
        // 250 old bytes, the one at 200 is written in any case.
        if (at + length <= m_bytes.size() && std::memcmp(bytes.data() + at, m_bytes.data() + at, length) == 0)
            continue;
        if (!pieces.empty() && pieces.back().offset + pieces.back().length == at)
            pieces.back().length += static_cast<uint32_t>(length);
        else
            pieces.push_back(Piece { at, static_cast<uint32_t>(length), bytes.data() + at });
    }
    // Content that only got shorter has no pieces, yet its new size must still be committed.
    if (pieces.empty() && bytes.size() == m_bytes.size())
        return true;
    uint64_t const oldSize = m_bytes.size();
    // Forgotten before the commit, so that after a failure the next Lock reads the file again.
    // `bytes` must not be Bytes() itself, which is emptied here.
    Forget();
    if (!m_journal.Commit(m_data, pieces, bytes.size(), oldSize))
        return false;
    if (m_data.GetState(m_state)) {
        m_bytes = bytes;
        m_changes = m_journal.Changes();
        m_known = true;
    }
    return true;
}

} // namespace db
