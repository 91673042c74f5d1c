#pragma once

#include "db/record/rawheader.h"
#include "platform/nativefile.h"

#include <cstdint>

namespace db {

// "c2dbraw.db" for one operation, locked for its whole length. The file is
// append-only: a record goes out as one write of header and payload and is
// synced. A record cut short by a crash (a short header, or a payload past
// the end) can only be the last one; the walk cuts it off.
class RawFile {
public:
    enum class Step { Match, End, ReadFailed, ShortHeader, BadMagic };

    // False when the file cannot be opened or locked.
    [[nodiscard]] bool Open();

    // Walks from `from` to the next live record of `userId` and `type`
    // (and `key` when `matchKey`); on Match, `at` is its header's offset and
    // `next` the offset after its payload. On End, `at` is the end of the
    // sound records, where a new one goes. A long type is compared whole
    // (its header's m_typePrefix tells how many payload bytes it takes).
    [[nodiscard]] Step Find(uint32_t userId, char const* type, uint32_t key, bool matchKey, uint64_t from, uint64_t& at,
        uint64_t& next, RawHeader& header);

    // Reads from `skip` bytes into the payload of the record at `at`.
    [[nodiscard]] bool ReadPayload(uint64_t at, uint32_t skip, void* buffer, uint32_t length, uint32_t& done);
    // Appends header, `prefix` and payload at `end` in one write and syncs;
    // the header's length must count both.
    [[nodiscard]] bool Append(uint64_t end, RawHeader const& header, void const* prefix, uint32_t prefixSize,
        void const* data, uint32_t size, uint32_t& done);

    // The deletion steps: the state word first, so a crash leaves a record
    // either live and whole or deleted; then the identity; then the payload.
    [[nodiscard]] bool WriteDeletedState(uint64_t at);
    [[nodiscard]] bool ClearIdentity(uint64_t at, uint32_t length, uint32_t& done);
    [[nodiscard]] bool Zero(uint64_t at, uint32_t count, uint32_t& done);
    [[nodiscard]] bool Sync() { return m_file.DataSync(); }

private:
    bool WriteAt(uint64_t at, void const* data, uint32_t count, uint32_t& done);
    bool CutAt(uint64_t at);

    platform::NativeFile m_file;
    uint64_t m_size { 0 };
};

} // namespace db
