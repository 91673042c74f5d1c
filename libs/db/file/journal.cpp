#include "db/file/journal.h"

#include "db/file/filelock.h"
#include "db/file/practicepath.h"
#include "db/record/bytefield.h"
#include "platform/file/atomicreplace.h"
#include "platform/machine/bootid.h"
#include "platform/system/securerandom.h"

#include <algorithm>
#include <cstring>

namespace db {

namespace {

    // The header page. The fields up to kBoot's end reach the disk whenever
    // the journal is emptied; the rest only say how things stand now.
    constexpr size_t kHeaderSize = 4096;
    constexpr char kMagic[8] = { 'C', '2', 'D', 'B', 'J', 'N', 'L', '1' };
    constexpr size_t kSalt = 8; // u32, new with every emptying
    constexpr size_t kInode = 24; // u64, of the practice file the journal is for
    constexpr size_t kBoot = 32; // text of the boot the journal was emptied in
    constexpr size_t kBootWidth = 64;
    constexpr size_t kChanges = 128; // u64
    constexpr size_t kBusy = 136; // u32, 1 while a change is being written
    constexpr size_t kSequence = 140; // u32, of the next entry
    constexpr size_t kEnd = 144; // u64, where the next entry goes
    constexpr size_t kChain = 152; // u64, checksum of the last entry

    // An entry: salt, sequence, piece count, 4 spare, new size (u64), body
    // length (u64), checksum (u64); then per piece offset (u64), length (u32)
    // and 4 spare; then the pieces' bytes.
    constexpr size_t kEntryHead = 40;
    constexpr size_t kPieceHead = 16;
    // Emptied once this far: a few hundred user records.
    constexpr uint64_t kEmptyAt = 512u << 10;
    // Room for the entries up to the emptying, and the one that crosses it.
    constexpr uint64_t kPreallocated = kHeaderSize + kEmptyAt + (64u << 10);
    // No practice file comes near this; a longer entry is damage.
    constexpr uint64_t kMaxBody = 256u << 20;
    constexpr uint64_t kWholeFile = ~uint64_t { 0 };

    uint64_t GetU64(uint8_t const* at) { return field::GetU32(at) | uint64_t { field::GetU32(at + 4) } << 32; }
    void PutU64(uint8_t* at, uint64_t value)
    {
        field::PutU32(at, static_cast<uint32_t>(value));
        field::PutU32(at + 4, static_cast<uint32_t>(value >> 32));
    }

    // FNV-1a, 64 bits, carried on from `hash`.
    uint64_t Hash(uint64_t hash, uint8_t const* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 0x100000001B3u;
        return hash;
    }

    uint64_t Seed(uint32_t salt) { return 0xCBF29CE484222325u ^ salt; }

    uint64_t EntryChecksum(uint64_t chain, uint8_t const* entry, size_t bodyLength)
    {
        uint8_t link[8];
        PutU64(link, chain);
        uint64_t hash = Hash(Seed(0), link, sizeof link);
        hash = Hash(hash, entry, 32);
        return Hash(hash, entry + kEntryHead, bodyLength);
    }

} // namespace

bool Journal::Open(std::string const& path)
{
    Close();
    m_path = path;
    return OpenPracticeFile(m_file, path);
}

void Journal::Close()
{
    Unlock();
    m_header.Unmap();
    m_file.Close();
    m_bootSeen = false;
}

bool Journal::TryCheckpoint(platform::NativeFile& data)
{
    bool held = false;
    if (m_locked || !m_header.IsMapped() || !m_file.Lock(0, kWholeFile, true, false, held))
        return false;
    m_locked = true;
    uint8_t const* const header = m_header.Data();
    bool const pending = GetU64(header + kEnd) > kHeaderSize && field::GetU32(header + kBusy) == 0;
    platform::FileState state;
    bool const done = pending && data.GetState(state) && state.links > 0 && GetU64(header + kInode) == state.inode
        && Checkpoint(data);
    Unlock();
    return done;
}

bool Journal::Lock()
{
    if (!AcquireFileLock(m_file))
        return false;
    m_locked = true;
    return true;
}

void Journal::Unlock()
{
    if (m_locked)
        (void)m_file.Unlock(0, kWholeFile);
    m_locked = false;
}

uint64_t Journal::Changes() const { return m_header.IsMapped() ? GetU64(m_header.Data() + kChanges) : 0; }

bool Journal::Prepare(platform::NativeFile& data, platform::FileState& state)
{
    if (!m_locked)
        return false;
    bool fresh = false;
    if (!m_header.IsMapped()) {
        // A lock file of an earlier version is empty: it becomes a journal.
        uint64_t size = 0;
        if (!m_file.GetSize(size) || (size < kHeaderSize && !m_file.SetSize(kHeaderSize))
            || !m_header.Map(m_file, kHeaderSize))
            return false;
        m_bootSeen = false;
    }
    uint8_t* const header = m_header.Data();
    bool const known = std::memcmp(header, kMagic, sizeof kMagic) == 0;
    // The file's number on its volume, not the volume's: a restart may
    // number the disks anew, and a journal must still meet its file then.
    bool const same = known && GetU64(header + kInode) == state.inode;
    bool replay = false;
    if (same && !m_bootSeen) {
        char boot[kBootWidth] = {};
        std::string const now = platform::BootId();
        std::memcpy(boot, now.data(), std::min(now.size(), kBootWidth - 1));
        // Without a boot to compare, any start may follow a crash.
        replay = now.empty() || std::memcmp(boot, header + kBoot, kBootWidth) != 0;
    }
    replay = replay || (same && field::GetU32(header + kBusy) != 0);
    if (replay) {
        if (!Replay(data) || !data.DataSync() || !data.GetState(state))
            return false;
    }
    if (replay || !same) {
        fresh = !known;
        if (fresh && !Preallocate())
            return false;
        if (!Reset(state.inode))
            return false;
        // A journal just made must outlive a crash together with its name.
        if (fresh && !platform::SyncFolderOf(m_path))
            return false;
    }
    m_bootSeen = true;
    return true;
}

bool Journal::Replay(platform::NativeFile& data)
{
    uint8_t const* const header = m_header.Data();
    uint32_t const salt = field::GetU32(header + kSalt);
    uint64_t chain = Seed(salt);
    uint64_t position = kHeaderSize;
    uint64_t fileSize = 0;
    if (!m_file.GetSize(fileSize))
        return false;
    std::vector<uint8_t> entry;
    for (uint32_t sequence = 0;; ++sequence) {
        uint8_t head[kEntryHead];
        uint32_t done = 0;
        if (!m_file.ReadAt(position, head, sizeof head, done))
            return false;
        if (done < sizeof head || field::GetU32(head) != salt || field::GetU32(head + 4) != sequence)
            return true;
        uint32_t const count = field::GetU32(head + 8);
        uint64_t const body = GetU64(head + 24);
        if (body > kMaxBody || body > fileSize - position - kEntryHead || uint64_t { count } * kPieceHead > body)
            return true;
        entry.resize(kEntryHead + static_cast<size_t>(body));
        std::memcpy(entry.data(), head, sizeof head);
        if (!m_file.ReadAt(position + kEntryHead, entry.data() + kEntryHead, static_cast<uint32_t>(body), done))
            return false;
        uint64_t const checksum = EntryChecksum(chain, entry.data(), static_cast<size_t>(body));
        if (done < body || checksum != GetU64(head + 32))
            return true;
        uint8_t const* piece = entry.data() + kEntryHead;
        uint8_t const* bytes = piece + count * kPieceHead;
        uint8_t const* const end = entry.data() + entry.size();
        uint64_t const size = GetU64(head + 16);
        if (size > kMaxBody)
            return true;
        for (uint32_t i = 0; i < count; ++i, piece += kPieceHead) {
            uint32_t const length = field::GetU32(piece + 8);
            if (length > static_cast<size_t>(end - bytes) || GetU64(piece) > size || length > size - GetU64(piece))
                return true;
            if (!data.WriteAt(GetU64(piece), bytes, length, done) || done != length)
                return false;
            bytes += length;
        }
        uint64_t now = 0;
        if (!data.GetSize(now) || (now != size && !data.SetSize(size)))
            return false;
        chain = checksum;
        position += kEntryHead + body;
    }
}

bool Journal::Preallocate()
{
    // Written once with zeros, the blocks are the file's own: a sync of an
    // entry then writes data alone, without a change to the file system's
    // records to wait for (Reset syncs them).
    static uint8_t const zeros[64u << 10] = {};
    uint64_t size = 0;
    if (!m_file.GetSize(size))
        return false;
    for (uint64_t at = std::max<uint64_t>(size, kHeaderSize); at < kPreallocated; at += sizeof zeros) {
        uint32_t const count = static_cast<uint32_t>(std::min<uint64_t>(sizeof zeros, kPreallocated - at));
        uint32_t done = 0;
        if (!m_file.WriteAt(at, zeros, count, done) || done != count)
            return false;
    }
    return true;
}

bool Journal::Reset(uint64_t inode)
{
    uint8_t* const header = m_header.Data();
    bool const known = std::memcmp(header, kMagic, sizeof kMagic) == 0;
    // Entries of an earlier round never match a later salt.
    uint32_t salt = 0;
    if (known)
        salt = field::GetU32(header + kSalt) + 1;
    else if (!platform::FillSecureRandom(&salt, sizeof salt))
        salt = static_cast<uint32_t>(GetU64(header + kChanges)) ^ 0x5A17u;
    uint64_t const changes = GetU64(header + kChanges) + 1;
    std::memset(header, 0, kHeaderSize);
    std::memcpy(header, kMagic, sizeof kMagic);
    field::PutU32(header + kSalt, salt);
    PutU64(header + kInode, inode);
    std::string const boot = platform::BootId();
    std::memcpy(header + kBoot, boot.data(), std::min(boot.size(), kBootWidth - 1));
    PutU64(header + kChanges, changes);
    PutU64(header + kEnd, kHeaderSize);
    PutU64(header + kChain, Seed(salt));
    return m_file.DataSync();
}

bool Journal::Checkpoint(platform::NativeFile& data)
{
    uint8_t const* const header = m_header.Data();
    return m_locked && m_header.IsMapped() && data.DataSync() && Reset(GetU64(header + kInode));
}

bool Journal::Commit(platform::NativeFile& data, std::vector<Piece> const& pieces, uint64_t size, uint64_t oldSize)
{
    if (!m_locked || !m_header.IsMapped())
        return false;
    uint8_t* const header = m_header.Data();
    uint64_t body = pieces.size() * kPieceHead;
    for (Piece const& piece : pieces)
        body += piece.length;
    if (body > kMaxBody)
        return false;
    std::vector<uint8_t> entry(kEntryHead + static_cast<size_t>(body));
    uint32_t const sequence = field::GetU32(header + kSequence);
    field::PutU32(entry.data(), field::GetU32(header + kSalt));
    field::PutU32(entry.data() + 4, sequence);
    field::PutU32(entry.data() + 8, static_cast<uint32_t>(pieces.size()));
    PutU64(entry.data() + 16, size);
    PutU64(entry.data() + 24, body);
    uint8_t* at = entry.data() + kEntryHead;
    uint8_t* bytes = at + pieces.size() * kPieceHead;
    for (Piece const& piece : pieces) {
        PutU64(at, piece.offset);
        field::PutU32(at + 8, piece.length);
        at += kPieceHead;
        std::memcpy(bytes, piece.bytes, piece.length);
        bytes += piece.length;
    }
    uint64_t const checksum = EntryChecksum(GetU64(header + kChain), entry.data(), static_cast<size_t>(body));
    PutU64(entry.data() + 32, checksum);

    // From here until the change is in place a death leaves the flag set,
    // and the next operation plays the journal.
    field::PutU32(header + kBusy, 1);
    uint64_t const end = std::max<uint64_t>(GetU64(header + kEnd), kHeaderSize);
    uint32_t done = 0;
    if (!m_file.WriteAt(end, entry.data(), static_cast<uint32_t>(entry.size()), done) || done != entry.size()
        || !m_file.DataSync()) {
        // Not on the disk, and nothing in place: the next entry goes over it.
        field::PutU32(header + kBusy, 0);
        return false;
    }
    PutU64(header + kEnd, end + entry.size());
    field::PutU32(header + kSequence, sequence + 1);
    PutU64(header + kChain, checksum);
    PutU64(header + kChanges, GetU64(header + kChanges) + 1);

    for (Piece const& piece : pieces) {
        if (!data.WriteAt(piece.offset, piece.bytes, piece.length, done) || done != piece.length)
            return true;
    }
    if (size < oldSize && !data.SetSize(size))
        return true;
    field::PutU32(header + kBusy, 0);
    if (end + entry.size() >= kEmptyAt)
        (void)Checkpoint(data);
    return true;
}

} // namespace db
