/*
 * Reads and writes nested chunks by keeping a stack of levels, each with the absolute offset and
 * length of a chunk's data, and by setting the file's bounds to the current one. Readers find a
 * chunk, enter it and exit to the parent; writers pair AddChunk with EndChunk, which goes back to
 * fill in the measured length. Open enters or starts the outer "XIFF" chunk, and Close ends what
 * is still being written. A failed search or step may leave the position moved.
 */
#include "groundwork/file/xiff.h"

#include "groundwork/log/log.h"

#include <cerrno>
#include <cstring>

namespace {

ox::log::Log const log("system.xiff");

constexpr int32_t kMaxChunkOffset = INT32_MAX;

} // namespace

CXIFF::~CXIFF() { Close(); }

bool CXIFF::Open(char const* name, int32_t flags)
{
    m_level = 0;
    m_levels = {};
    m_writing = 0;
    bool const append = !(flags & (XFILE_READ | XFILE_WRITE | XFILE_READWRITE)) && (flags & XFILE_APPEND);
    if (append) {
        // An append stream writes everything at the end, so EndChunk could
        // not put the lengths in place: open for update and start at the end.
        int32_t const base = flags & ~XFILE_APPEND;
        if (!CFile::Open(name, base | XFILE_READWRITE)) {
            if (errno != ENOENT || !CFile::Open(name, base | XFILE_WRITE))
                return false;
        }
        if (!Seek(0, XSEEK_END)) {
            CFile::Close();
            return false;
        }
    } else if (!CFile::Open(name, flags)) {
        return false;
    }
    bool ok = true;
    if (flags & (XFILE_READ | XFILE_READWRITE)) {
        if (!FindChunk("XIFF", nullptr, 0)) {
            log.Error("\"%s\" isnt a XIFF file", name);
            ok = false;
        } else {
            ok = EnterChunk() == 1;
        }
    } else if (flags & XFILE_WRITE) {
        ok = AddChunk("XIFF", 0) == 1;
    } else {
        uint32_t size = 0;
        ok = GetSize(&size) == 1 && (size > 0 || AddChunk("XIFF", 0) == 1);
    }
    if (!ok) {
        m_writing = 0;
        CFile::Close();
    }
    return ok;
}

// Position and level length both count from the start of the data: at position 10 of a 14-byte
// level 4 more bytes fit and 5 do not. Level 0 and a chunk of unmeasured length set no limit here.
// The 64-bit sum keeps a huge count from wrapping.
bool CXIFF::FitsInLevel(uint64_t count) const
{
    Level const& level = m_levels[static_cast<size_t>(m_level)];
    if (m_level == 0 || !level.known)
        return true;
    uint32_t position = 0;
    if (!GetPos(&position, 0))
        return false;
    return uint64_t { position } + count <= level.length;
}

bool CXIFF::ReadHeader(char const* wanted, bool& matches, uint32_t& length) const
{
    // An empty level, or one whose end is reached, holds no further chunk.
    if (!FitsInLevel(1))
        return false;
    matches = wanted != nullptr;
    size_t at = 0;
    for (;;) {
        signed char byte = 0;
        if (!ReadByte(&byte))
            return false;
        // Once a byte differs, wanted is not indexed again; its closing zero differs from the next
        // byte of a longer name, so the index never passes its end.
        if (matches && wanted[at] != static_cast<char>(byte))
            matches = false;
        ++at;
        if (byte == 0)
            break;
    }
    int32_t value = 0;
    if (!FitsInLevel(4) || !ReadLong(&value))
        return false;
    length = static_cast<uint32_t>(value);
    return true;
}

int32_t CXIFF::FindChunk(char const* name, int32_t* length, int32_t fromCurrent)
{
    if (!IsOpen() || !name)
        return 0;
    if (!fromCurrent && !Seek(0, XSEEK_START))
        return 0;
    for (;;) {
        uint32_t start = 0;
        if (!GetPos(&start, 0))
            return 0;
        bool matches = false;
        uint32_t size = 0;
        if (!ReadHeader(name, matches, size))
            return 0;
        if (matches) {
            if (!Seek(static_cast<int32_t>(start), XSEEK_START))
                return 0;
            if (length)
                *length = static_cast<int32_t>(size);
            return 1;
        }
        uint32_t here = 0;
        // A negative length in the file reads as 2147483648 or more and is refused here. A chunk
        // "AB" with 10 data bytes at position 0 has a 7-byte header, so the next chunk is sought
        // at 17.
        if (!GetPos(&here, 0) || !FitsInLevel(size) || uint64_t { here } + size > kMaxChunkOffset)
            return 0;
        if (!Seek(static_cast<int32_t>(here + size), XSEEK_START))
            return 0;
    }
}

int32_t CXIFF::NextChunk()
{
    if (!IsOpen())
        return 0;
    bool matches = false;
    uint32_t size = 0;
    uint32_t here = 0;
    if (!ReadHeader(nullptr, matches, size) || !GetPos(&here, 0) || !FitsInLevel(size)
        || uint64_t { here } + size > kMaxChunkOffset)
        return 0;
    return Seek(static_cast<int32_t>(here + size), XSEEK_START);
}

int32_t CXIFF::EnterChunk()
{
    if (!IsOpen() || m_level + 1 >= MaxLevels)
        return 0;
    bool matches = false;
    uint32_t size = 0;
    uint32_t here = 0;
    if (!ReadHeader(nullptr, matches, size) || !GetPos(&here, XSEEK_ABSOLUTE))
        return 0;
    if (!FitsInLevel(size) || uint64_t { here } + size > kMaxChunkOffset)
        return log.Error("CXIFF::EnterChunk: Chunk is longer than what holds it: %s", GetFileName());
    // The known flag marks even length 0 as exact, so an empty chunk is not taken for one without
    // a limit.
    Level& next = m_levels[static_cast<size_t>(m_level + 1)];
    next = Level { here, size, true };
    SetLevel(m_level + 1);
    return 1;
}

int32_t CXIFF::ExitChunk()
{
    if (!IsOpen() || m_level == 0)
        return 0;
    SetLevel(m_level - 1);
    return Seek(0, XSEEK_START);
}

int32_t CXIFF::FirstChunk() { return Seek(0, XSEEK_START); }

int32_t CXIFF::AddChunk(char const* name, int32_t length)
{
    if (!IsOpen() || !name || m_level + 1 >= MaxLevels)
        return 0;
    uint32_t data = 0;
    if (!Write(name, static_cast<uint32_t>(std::strlen(name) + 1)) || !WriteLong(length)
        || !GetPos(&data, XSEEK_ABSOLUTE))
        return 0;
    // For "XIFF" at offset 0 the name takes 5 bytes and the length 4, so the data starts at 9 and
    // EndChunk finds the length field at 9 - 4 = 5.
    Level& next = m_levels[static_cast<size_t>(m_level + 1)];
    next = Level { data, static_cast<uint32_t>(length), length != 0 };
    ++m_writing;
    SetLevel(m_level + 1);
    return 1;
}

int32_t CXIFF::EndChunk()
{
    if (m_writing == 0)
        return 1;
    if (!IsOpen() || m_level == 0)
        return 0;
    Level const level = m_levels[static_cast<size_t>(m_level)];
    uint32_t here = 0;
    uint32_t end = 0;
    if (!GetPos(&here, 0) || !Seek(0, XSEEK_END) || !GetPos(&end, 0))
        return 0;
    // The length field lies just before the data, outside the bounds, hence the absolute seek. The
    // saved position counts from this chunk's data, so it is restored before SetLevel changes the
    // bounds.
    if (level.offset < 4 || !Seek(static_cast<int32_t>(level.offset - 4), XSEEK_START | XSEEK_ABSOLUTE)
        || !WriteLong(static_cast<int32_t>(end)) || !Seek(static_cast<int32_t>(here), XSEEK_START))
        return 0;
    --m_writing;
    SetLevel(m_level - 1);
    return 1;
}

void CXIFF::Close()
{
    // EndChunk lowers m_writing only on success, so the loop has to stop at a failure; the file is
    // closed either way.
    while (m_writing > 0 && IsOpen())
        if (!EndChunk())
            break;
    m_writing = 0;
    m_level = 0;
    m_levels = {};
    CFile::Close();
}

void CXIFF::SetLevel(int32_t level)
{
    m_level = level;
    // Entry 0 is never filled, since chunks start at index 1, so level 0 passes offset 0 and
    // length 0.
    Level const& entry = m_levels[static_cast<size_t>(level)];
    SetFileBounds(entry.offset, entry.length);
}
