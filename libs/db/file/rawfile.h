#pragma once

#include "db/file/journal.h"
#include "db/record/rawheader.h"
#include "platform/file/nativefile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace db {

// "c2dbraw.db" as one connection sees it, locked for the whole of each
// operation through its companion file ("c2dbraw.db.lock"), whose journal
// makes every change whole (see Journal): a record is appended, and deleted
// records are cleared, in one entry each operation. Both files stay open
// between operations. A record cut short can only be the tail that a crash
// of a writer without a journal left; the walk cuts it off.
class RawFile {
public:
    enum class Step { Match, End, ReadFailed, ShortHeader, BadMagic };

    RawFile() = default;
    // Empties the journal when it can at once (see LockedImage).
    ~RawFile();
    RawFile(RawFile const&) = delete;
    RawFile& operator=(RawFile const&) = delete;

    // Takes the file for one operation. False when it cannot be opened,
    // locked or made whole; Close is due all the same.
    [[nodiscard]] bool Open();
    void Close();

    // Walks from `from` to the next live record of `userId` and `type`
    // (and `key` when `matchKey`); on Match, `at` is its header's offset and
    // `next` the offset after its payload. On End, `at` is the end of the
    // sound records, where a new one goes. A long type is compared whole
    // (its header's m_typePrefix tells how many payload bytes it takes).
    [[nodiscard]] Step Find(uint32_t userId, char const* type, uint32_t key, bool matchKey, uint64_t from, uint64_t& at,
        uint64_t& next, RawHeader& header);

    // Reads from `skip` bytes into the payload of the record at `at`.
    [[nodiscard]] bool ReadPayload(uint64_t at, uint32_t skip, void* buffer, uint32_t length, uint32_t& done);
    // Appends header, `prefix` and payload at `end`, on the disk when it
    // returns; the header's length must count both.
    [[nodiscard]] bool Append(uint64_t end, RawHeader const& header, void const* prefix, uint32_t prefixSize,
        void const* data, uint32_t size);

    // Notes the record at `at` (payload `length` bytes) as deleted: state,
    // identity and payload cleared. The deletions noted go to the disk
    // together, in DeleteNoted.
    void NoteDeleted(uint64_t at, uint32_t length);
    [[nodiscard]] bool DeleteNoted();

private:
    bool OpenData();
    bool ReadHeaderAt(uint64_t position, uint8_t* bytes, uint32_t& done);
    bool CutAt(uint64_t at);

    Journal m_journal;
    platform::NativeFile m_file;
    std::string m_path;
    uint64_t m_size { 0 };
    // What this connection last saw of the file, to tell a change by a hand
    // that keeps no journal.
    bool m_known { false };
    platform::FileState m_state;
    uint64_t m_changes { 0 };
    bool m_wrote { false }; // in this operation
    // A window of the file that the walk reads headers from.
    std::vector<uint8_t> m_window;
    uint64_t m_windowAt { 0 };
    // Deleted records (offset and cleared bytes) not yet written.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> m_deleted;
};

} // namespace db
