/*
 * Walks, extends and clears a file of records laid end to end, each a header followed by as many
 * payload bytes as its length says. Open takes the lock, lets the journal play its entries in and
 * sets m_size, the end that the walk goes by. Find steps from header to header, and the offset it
 * gives with End is where Append puts a new record. Deletions are first noted and then committed
 * together by DeleteNoted, which has to come before Close, as Close drops whatever is still noted.
 */
#include "db/file/rawfile.h"

#include "db/file/practicepath.h"
#include "db/record/bytefield.h"
#include "platform/file/atomicreplace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace db {

namespace {
    // Headers are read this many bytes at a time: a walk over a file of
    // small records takes few reads.
    constexpr uint32_t kWindow = 64u << 10;
    using Disposition = platform::NativeFile::Disposition;
    constexpr auto kPrivate = platform::NativeFile::Access::Private;
}

RawFile::~RawFile()
{
    if (m_file.IsOpen())
        (void)m_journal.TryCheckpoint(m_file);
}

bool RawFile::OpenData()
{
    if (m_file.Open(m_path, true, true, Disposition::OpenExisting, false, kPrivate))
        return true;
    // A file just made must keep its name after a crash, as its changes do.
    return errno == ENOENT && m_file.Open(m_path, true, true, Disposition::OpenAlways, false, kPrivate)
        && platform::SyncFolderOf(m_path);
}

bool RawFile::Open()
{
    m_wrote = false;
    m_window.clear();
    m_deleted.clear();
    std::string path = PracticePath("c2dbraw.db");
    if (path != m_path) {
        // Another data folder: nothing held belongs to it.
        m_journal.Close();
        m_file.Close();
        m_known = false;
        m_path = std::move(path);
    }
    if ((!m_journal.IsOpen() && !m_journal.Open(m_path + ".lock")) || !m_journal.Lock())
        return false;
    platform::FileState state;
    if (m_file.IsOpen() && (!m_file.GetState(state) || state.links == 0))
        m_file.Close();
    if (!m_file.IsOpen()) {
        m_known = false;
        if (!OpenData() || !m_file.GetState(state))
            return false;
    }
    if (!m_journal.Prepare(m_file, state))
        return false;
    // Changed by a hand that keeps no journal: what the journal holds must
    // never be played over it.
    if (m_known && m_journal.Changes() == m_changes && !(state == m_state) && !m_journal.Checkpoint(m_file))
        return false;
    // Taken only after Prepare, which may have played changes into the file and brought `state` up
    // to date.
    m_size = state.size;
    m_state = state;
    m_changes = m_journal.Changes();
    m_known = true;
    return true;
}

// The state and the count are taken before Unlock, after which another connection may change the
// file. When the state cannot be had, the next Open compares nothing.
void RawFile::Close()
{
    // What this operation wrote is its own change, not another hand's.
    if (m_wrote && m_known && !m_file.GetState(m_state))
        m_known = false;
    m_wrote = false;
    m_changes = m_journal.Changes();
    m_window.clear();
    m_deleted.clear();
    m_journal.Unlock();
}

// Sets the size directly, without a journal entry, so the count of changes does not show it;
// m_wrote is what makes Close take the new state as this connection's own.
bool RawFile::CutAt(uint64_t at)
{
    m_window.clear();
    m_wrote = true;
    if (!m_file.SetSize(at) || !m_file.DataSync())
        return false;
    m_size = at;
    return true;
}

bool RawFile::ReadHeaderAt(uint64_t position, uint8_t* bytes, uint32_t& done)
{
    // An emptied window always fails this test, so clearing it is enough to force a new read. The
    // second half subtracts unsigned offsets and relies on the first having ruled out a position
    // before the window. The refill starts at `position`, so a header that straddled the old
    // window's end is then read in one piece.
    if (position < m_windowAt || position - m_windowAt + RawHeader::kSize > m_window.size()) {
        m_window.resize(kWindow);
        uint32_t got = 0;
        if (!m_file.ReadAt(position, m_window.data(), kWindow, got)) {
            m_window.clear();
            return false;
        }
        m_window.resize(got);
        m_windowAt = position;
    }
    size_t const offset = static_cast<size_t>(position - m_windowAt);
    done = static_cast<uint32_t>(std::min<size_t>(RawHeader::kSize, m_window.size() - offset));
    std::memcpy(bytes, m_window.data() + offset, done);
    return true;
}

// `from` must be the first byte of a record, such as 0 or a `next` given earlier, since only the
// lengths lead from one header to another. `at` is set before each test, so it names the place
// where the walk stopped whatever the result.
RawFile::Step RawFile::Find(uint32_t userId, char const* type, uint32_t key, bool matchKey, uint64_t from, uint64_t& at,
    uint64_t& next, RawHeader& header)
{
    char field[RawHeader::kTypeWidth];
    RawHeader::HeaderType(type, field);
    bool const longType = RawHeader::IsLongType(type);
    size_t const typeBytes = std::strlen(type) + 1;
    uint64_t position = from;
    for (;;) {
        at = position;
        if (position >= m_size)
            return Step::End;
        uint8_t bytes[RawHeader::kSize];
        uint32_t done = 0;
        if (!ReadHeaderAt(position, bytes, done))
            return Step::ReadFailed;
        if (done == 0)
            return Step::End;
        if (done < sizeof bytes) {
            // After the cut `at` is the file's new end, so a record appended there follows the
            // last whole one directly.
            if (!CutAt(position))
                return Step::ShortHeader;
            return Step::End;
        }
        DecodeRawHeader(bytes, header);
        if (!header.HasMagic())
            return Step::BadMagic;
        next = position + RawHeader::kSize + header.m_length;
        if (next > m_size) {
            // A payload past the end is the tail of a write a crash cut short.
            if (!CutAt(position))
                return Step::ReadFailed;
            return Step::End;
        }
        header.m_typePrefix = 0;
        if (header.m_state == 1 && header.m_userId == userId && std::strncmp(header.m_type, field, sizeof field) == 0
            && (!matchKey || header.m_key == key)) {
            // The header's field alone does not settle a long type, so the payload's first bytes
            // are compared too, with the closing zero: a long type of 40 characters takes 41
            // bytes. The zero keeps a stored type that merely begins with the same characters from
            // matching.
            if (!longType)
                return Step::Match;
            if (header.m_length >= typeBytes) {
                std::vector<char> stored(typeBytes);
                if (!ReadPayload(position, 0, stored.data(), static_cast<uint32_t>(typeBytes), done))
                    return Step::ReadFailed;
                if (done == typeBytes && std::memcmp(stored.data(), type, typeBytes) == 0) {
                    header.m_typePrefix = static_cast<uint32_t>(typeBytes);
                    return Step::Match;
                }
            }
        }
        position = next;
    }
}

// The record's own length is not looked at here: the caller keeps `skip` plus `length` within it,
// and skips m_typePrefix bytes to get past a long type.
bool RawFile::ReadPayload(uint64_t at, uint32_t skip, void* buffer, uint32_t length, uint32_t& done)
{
    return m_file.ReadAt(at + RawHeader::kSize + skip, buffer, length, done);
}

// `end` has to be the offset Find gave with End. The file's new size is counted from it: 120 bytes
// at 1000 make it 1120, so a smaller `end` would overwrite records and drop those behind.
bool RawFile::Append(
    uint64_t end, RawHeader const& header, void const* prefix, uint32_t prefixSize, void const* data, uint32_t size)
{
    std::vector<uint8_t> record(RawHeader::kSize + static_cast<size_t>(prefixSize) + size);
    EncodeRawHeader(header, record.data());
    if (prefixSize > 0)
        std::memcpy(record.data() + RawHeader::kSize, prefix, prefixSize);
    if (size > 0)
        std::memcpy(record.data() + RawHeader::kSize + prefixSize, data, size);
    m_window.clear();
    m_wrote = true;
    if (!m_journal.Commit(m_file, { Piece { end, static_cast<uint32_t>(record.size()), record.data() } },
            end + record.size(), m_size))
        return false;
    m_size = end + record.size();
    return true;
}

// Nothing is written yet, so until DeleteNoted a walk still finds this record live.
void RawFile::NoteDeleted(uint64_t at, uint32_t length)
{
    // The magic and the length stay, so the walk still steps over it.
    RawHeader cleared;
    cleared.m_state = 0;
    cleared.m_length = length;
    std::vector<uint8_t> bytes(RawHeader::kSize + static_cast<size_t>(length), 0);
    EncodeRawHeader(cleared, bytes.data());
    m_deleted.emplace_back(at, std::move(bytes));
}

bool RawFile::DeleteNoted()
{
    if (m_deleted.empty())
        return true;
    std::vector<Piece> pieces;
    for (auto const& [at, bytes] : m_deleted)
        pieces.push_back(Piece { at, static_cast<uint32_t>(bytes.size()), bytes.data() });
    // The pieces point into m_deleted, which must therefore stay untouched until Commit returns.
    // The size stays the same because records are cleared where they lie. After a failure the
    // notes are gone too, and a new attempt has to note them again.
    m_window.clear();
    m_wrote = true;
    bool const done = m_journal.Commit(m_file, pieces, m_size, m_size);
    m_deleted.clear();
    return done;
}

} // namespace db
