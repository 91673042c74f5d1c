/*
 * Indexes the video frames of an AVI file on load and then reads them by number. LoadAVI opens the
 * file and walks its chunks from front to back: doChunk stores the headers, steps into lists,
 * notes offset and size of frame chunks and skips the rest. ReadFrame and the getters work from
 * that index and the stored headers, guarded by m_hasStream. The file stays open between calls,
 * because frame data is read on demand.
 */
#include "groundwork/video/avistream.h"

#include <cstring>

namespace {

// Packs four characters with the first in the lowest byte, the order in which read4 assembles file
// bytes, so the two compare directly: "RIFF" is 0x46464952.
constexpr uint32_t Fcc(char const (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0]))
        | (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8)
        | (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16)
        | (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

// More chunks than any real file has: a hostile file cannot keep the walk
// (and the index) growing without bounds.
constexpr size_t MaxChunks = 1u << 22;

} // namespace

AviStream::AviStream() = default;

AviStream::~AviStream() { reset(); }

void AviStream::reset()
{
    std::memset(m_streamHeader, 0, sizeof m_streamHeader);
    std::memset(m_mainHeader, 0, sizeof m_mainHeader);
    m_moviPos = 0;
    m_frameCount = 0;
    m_largestChunk = 0;
    m_hasStream = false;
    m_haveMainHeader = false;
    m_haveStreamHeader = false;
    m_fileSize = 0;
    m_frames.clear();
    m_unused.clear();
    Close();
}

bool AviStream::LoadAVI(char const* fileName)
{
    reset();
    if (fileName == nullptr || !Open(fileName, XFILE_READ))
        return false;
    // Needed before analyzeFile: the bounds checks of the walk compare with m_fileSize, which
    // reset has left at 0.
    GetSize(&m_fileSize);
    m_hasStream = analyzeFile();
    return m_hasStream;
}

void AviStream::UnLoadAVI() { reset(); }

bool AviStream::read4(uint32_t& value)
{
    uint8_t bytes[4];
    // The position is compared first so that the unsigned subtraction cannot wrap.
    if (filePos() > m_fileSize || m_fileSize - filePos() < 4 || !Read(bytes, 4))
        return false;
    // The top byte is widened to unsigned before the shift, since a value of 128 or more would
    // reach the sign bit of int.
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

uint32_t AviStream::filePos() const
{
    uint32_t position = 0;
    GetPos(&position, 0);
    return position;
}

bool AviStream::fileSkip(int64_t count)
{
    // The sum is 64 bits wide; in 32 bits a huge length could wrap to an earlier offset and send
    // the walk backwards.
    int64_t const target = static_cast<int64_t>(filePos()) + count;
    if (count < 0 || target > m_fileSize)
        return false;
    return Seek(static_cast<int32_t>(target), XSEEK_START) != 0;
}

// RIFF chunks start at even offsets: data that ends at 105 is followed by a padding byte, and the
// next chunk starts at 106.
bool AviStream::wordAlignFile() { return (filePos() & 1) == 0 || fileSkip(1); }

bool AviStream::skipChunk()
{
    uint32_t length = 0;
    return read4(length) && fileSkip(length) && wordAlignFile();
}

bool AviStream::analyzeFile()
{
    uint32_t riff = 0;
    uint32_t length = 0;
    uint32_t form = 0;
    if (!read4(riff) || !read4(length) || !read4(form) || riff != Fcc("RIFF") || form != Fcc("AVI "))
        return false;
    return iterateChunks();
}

bool AviStream::iterateChunks()
{
    uint32_t chunk = 0;
    // A false from doChunk ends the walk without failing the load; frames indexed up to then stay
    // usable if the conditions below hold.
    for (size_t count = 0; count < MaxChunks && readFCC(chunk); ++count)
        if (!doChunk(chunk))
            break;
    m_frameCount = static_cast<uint32_t>(m_frames.size());
    return m_frameCount > 0 && m_moviPos != 0 && m_haveMainHeader && m_haveStreamHeader;
}

bool AviStream::doChunk(uint32_t chunk)
{
    if (chunk == Fcc("avih") || chunk == Fcc("strh")) {
        uint8_t* header = chunk == Fcc("avih") ? m_mainHeader : m_streamHeader;
        // Goes back over the id already read, so the stored 64 bytes begin with id and length and
        // the fields proper start at offset 8. The getters count from there: the width, at 32
        // within the avih data, is read at 40.
        uint32_t const start = filePos() - 4;
        if (start > m_fileSize || m_fileSize - start < 64 || !Seek(static_cast<int32_t>(start), XSEEK_START)
            || !Read(header, 64))
            return false;
        (chunk == Fcc("avih") ? m_haveMainHeader : m_haveStreamHeader) = true;
        return true;
    }
    if (chunk == Fcc("strf") || chunk == Fcc("strn") || chunk == Fcc("01wb"))
        return skipChunk();
    if (chunk == Fcc("idx1")) {
        uint32_t length = 0;
        // Index entries are 16 bytes long, and the length is rounded down to whole entries: 100
        // skips 96.
        return read4(length) && fileSkip(length & ~15u) && wordAlignFile();
    }
    if (chunk == Fcc("LIST")) {
        uint32_t length = 0;
        uint32_t type = 0;
        if (!read4(length))
            return false;
        // A list is entered, not skipped: after its length and type the walk goes on with the
        // chunks inside it.
        uint32_t const typePosition = filePos();
        if (!read4(type))
            return false;
        if (type == Fcc("movi"))
            m_moviPos = typePosition;
        return true;
    }
    if (chunk == Fcc("00dc") || chunk == Fcc("00db")) {
        uint32_t length = 0;
        if (!read4(length))
            return false;
        uint32_t const data = filePos();
        // read4 has kept the position within the file, so the subtraction cannot wrap.
        if (length > m_fileSize - data)
            return false;
        // Recorded before the skip, so a last frame of odd size without its padding byte still
        // counts, although the walk ends there.
        m_frames.emplace_back(data, length);
        if (length > m_largestChunk)
            m_largestChunk = length;
        return fileSkip(length) && wordAlignFile();
    }
    return skipChunk();
}

uint32_t AviStream::ReadFrame(uint32_t frame, void* buffer, uint32_t bufferSize)
{
    if (!m_hasStream || m_frames.empty() || buffer == nullptr || frame >= m_frameCount)
        return 0;
    auto const [offset, size] = m_frames[frame];
    if (bufferSize < size || !Seek(static_cast<int32_t>(offset), XSEEK_START))
        return 0;
    // An empty frame also returns 0, the same result as a failure.
    if (size != 0 && !Read(buffer, size))
        return 0;
    return size;
}

uint32_t AviStream::Header(uint8_t const* header, uint32_t offset) const
{
    if (!m_hasStream)
        return 0;
    // The offset must be at most 60, so that four bytes fit in the stored 64.
    uint8_t const* p = header + offset;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t AviStream::NumberOfFrames() const { return m_hasStream ? m_frameCount : 0; }
uint32_t AviStream::VideoWidth() const { return Header(m_mainHeader, 40); }
uint32_t AviStream::VideoHeight() const { return Header(m_mainHeader, 44); }
uint32_t AviStream::VideoFCC() const { return m_hasStream ? Header(m_streamHeader, 12) : Fcc("DEAD"); }

float AviStream::GetFps() const
{
    // A rate of 30000 over a scale of 1001 gives about 29.97 frames per second.
    uint32_t const scale = Header(m_streamHeader, 28);
    uint32_t const rate = Header(m_streamHeader, 32);
    return scale != 0 ? static_cast<float>(rate) / static_cast<float>(scale) : 0.0f;
}

uint32_t AviStream::SuggestedBufSize() const
{
    uint32_t const suggested = Header(m_mainHeader, 36);
    return suggested != 0 ? suggested : (m_hasStream ? m_largestChunk : 0);
}

int AviStream::lckidToNumber(char const* id) { return id[0] * 10 + id[1] - 528; }
