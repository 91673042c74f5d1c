#include "db/file/rawfile.h"

#include "db/file/filelock.h"
#include "db/file/practicepath.h"
#include "db/record/bytefield.h"

#include <cstring>
#include <vector>

namespace db {

bool RawFile::Open()
{
    // The raw file is never renamed, so it carries its own lock.
    return OpenPracticeFile(m_file, PracticePath("c2dbraw.db")) && AcquireFileLock(m_file) && m_file.GetSize(m_size);
}

bool RawFile::CutAt(uint64_t at)
{
    if (!m_file.SetSize(at) || !m_file.DataSync())
        return false;
    m_size = at;
    return true;
}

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
        if (!m_file.ReadAt(position, bytes, sizeof bytes, done))
            return Step::ReadFailed;
        if (done == 0)
            return Step::End;
        if (done < sizeof bytes) {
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

bool RawFile::ReadPayload(uint64_t at, uint32_t skip, void* buffer, uint32_t length, uint32_t& done)
{
    return m_file.ReadAt(at + RawHeader::kSize + skip, buffer, length, done);
}

bool RawFile::WriteAt(uint64_t at, void const* data, uint32_t count, uint32_t& done)
{
    return m_file.WriteAt(at, data, count, done);
}

bool RawFile::Append(uint64_t end, RawHeader const& header, void const* prefix, uint32_t prefixSize, void const* data,
    uint32_t size, uint32_t& done)
{
    std::vector<uint8_t> record(RawHeader::kSize + static_cast<size_t>(prefixSize) + size);
    EncodeRawHeader(header, record.data());
    if (prefixSize > 0)
        std::memcpy(record.data() + RawHeader::kSize, prefix, prefixSize);
    if (size > 0)
        std::memcpy(record.data() + RawHeader::kSize + prefixSize, data, size);
    if (!WriteAt(end, record.data(), static_cast<uint32_t>(record.size()), done))
        return false;
    m_size = end + done;
    return done < record.size() || m_file.DataSync();
}

bool RawFile::WriteDeletedState(uint64_t at)
{
    uint8_t state[4] = {};
    uint32_t done = 0;
    return WriteAt(at + 4, state, sizeof state, done) && done == sizeof state;
}

bool RawFile::ClearIdentity(uint64_t at, uint32_t length, uint32_t& done)
{
    RawHeader cleared;
    cleared.m_state = 0;
    cleared.m_length = length;
    uint8_t bytes[RawHeader::kSize];
    EncodeRawHeader(cleared, bytes);
    return WriteAt(at, bytes, sizeof bytes, done);
}

bool RawFile::Zero(uint64_t at, uint32_t count, uint32_t& done)
{
    static uint8_t const zeros[256] = {};
    return WriteAt(at, zeros, count, done);
}

} // namespace db
