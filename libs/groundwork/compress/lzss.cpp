#include "groundwork/compress/lzss.h"

#include "groundwork/core/memory.h"
#include "groundwork/file/bitfile.h"
#include "groundwork/file/file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kPositionBits = 12;
constexpr uint32_t kLengthBits = 4;
constexpr uint32_t kMinMatch = 2;
// String comparison reads the window in little-endian words.
static_assert(std::endian::native == std::endian::little);

// Reads the input of a buffer compression byte by byte.
class BufferSource {
public:
    BufferSource(uint8_t const* data, uint32_t length)
        : m_data(data)
        , m_end(data + length)
    {
    }
    bool Next(uint8_t& byte)
    {
        if (m_data == m_end)
            return false;
        byte = *m_data++;
        return true;
    }

private:
    uint8_t const* m_data;
    uint8_t const* m_end;
};

// Packs bits most significant first; every produced byte is counted, and
// stored only while it fits.
class BufferSink {
public:
    BufferSink(uint8_t* out, uint32_t capacity, bool countOnly, uint32_t& count)
        : m_out(out)
        , m_capacity(capacity)
        , m_countOnly(countOnly)
        , m_count(count)
    {
    }
    void PutBits(uint32_t value, uint32_t bits)
    {
        while (bits-- > 0) {
            m_buffer = static_cast<uint8_t>(m_buffer << 1 | ((value >> bits) & 1u));
            if (++m_bits == 8)
                Emit();
        }
    }
    void Flush()
    {
        if (m_bits > 0) {
            m_buffer = static_cast<uint8_t>(m_buffer << (8 - m_bits));
            Emit();
        }
    }

private:
    void Emit()
    {
        if (!m_countOnly && m_count < m_capacity)
            m_out[m_count] = m_buffer;
        ++m_count;
        m_buffer = 0;
        m_bits = 0;
    }

    uint8_t* m_out;
    uint32_t m_capacity;
    bool m_countOnly;
    uint32_t& m_count;
    uint8_t m_buffer { 0 };
    uint32_t m_bits { 0 };
};

// Reads bits most significant first and fails once the input is used up.
class BufferBits {
public:
    BufferBits(uint8_t const* data, uint32_t length)
        : m_data(data)
        , m_end(data + length)
    {
    }
    bool Get(uint32_t bits, uint32_t& value)
    {
        if (m_count < bits) {
            while (m_count <= 56 && m_data != m_end) {
                m_buffer |= static_cast<uint64_t>(*m_data++) << (56 - m_count);
                m_count += 8;
            }
            if (m_count < bits)
                return false;
        }
        value = static_cast<uint32_t>(m_buffer >> (64 - bits));
        m_buffer <<= bits;
        m_count -= bits;
        return true;
    }

private:
    uint8_t const* m_data;
    uint8_t const* m_end;
    uint64_t m_buffer { 0 };
    uint32_t m_count { 0 };
};

// Reads `size` bytes of a file in blocks (a file read is all or nothing)
// and counts what it handed out.
class FileSource {
public:
    FileSource(CFile const& file, uint32_t size)
        : m_file(file)
        , m_left(size)
    {
    }
    bool Next(uint8_t& byte)
    {
        if (m_at == m_filled) {
            uint32_t const wanted = std::min<uint32_t>(m_left, sizeof(m_block));
            if (wanted == 0 || !m_file.Read(m_block, wanted))
                return false;
            m_left -= wanted;
            m_filled = wanted;
            m_at = 0;
        }
        byte = m_block[m_at++];
        ++m_taken;
        return true;
    }
    uint32_t Taken() const { return m_taken; }

private:
    CFile const& m_file;
    uint32_t m_left;
    uint8_t m_block[4096];
    uint32_t m_at { 0 };
    uint32_t m_filled { 0 };
    uint32_t m_taken { 0 };
};

class FileSink {
public:
    explicit FileSink(CBitFile& file)
        : m_file(file)
    {
    }
    void PutBits(uint32_t value, uint32_t bits) { m_file.WriteBits(value, static_cast<unsigned char>(bits)); }
    void Flush() { m_file.FlushBits(); }

private:
    CBitFile& m_file;
};

template<size_t N> void CopyBytes(uint8_t* to, uint8_t const* from)
{
    uint8_t bytes[N];
    std::memcpy(bytes, from, N);
    std::memcpy(to, bytes, N);
}

// Copies a match of 2 to 17 bytes whose source lies at least 8 bytes back,
// in fixed-size steps that never pass its end. Each step reads only bytes
// that earlier steps (or earlier tokens) have already written, so runs
// repeat exactly as in a byte-wise copy.
void CopyMatch(uint8_t* to, uint8_t const* from, uint32_t length)
{
    if (length >= 8) {
        CopyBytes<8>(to, from);
        if (length > 16) {
            CopyBytes<8>(to + 8, from + 8);
            to[16] = from[16];
        } else if (length > 8) {
            CopyBytes<8>(to + length - 8, from + length - 8);
        }
    } else if (length >= 4) {
        CopyBytes<4>(to, from);
        CopyBytes<4>(to + length - 4, from + length - 4);
    } else {
        CopyBytes<2>(to, from);
        to[length - 1] = from[length - 1];
    }
}

uint32_t FileSize(CFileBase const& file)
{
    uint32_t size = 0;
    return file.GetSize(&size) ? size : 0;
}

} // namespace

LZSS::LZSS() { Reset(true); }

void LZSS::Reset(bool full)
{
    if (full) {
        std::memset(m_window, 0, sizeof(m_window));
        m_position = 1;
        std::fill(std::begin(m_head), std::end(m_head), kNone);
        std::fill(std::begin(m_previous), std::end(m_previous), kNone);
    }
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_outputCount = 0;
    m_outputCapacity = 0;
    m_countOnly = false;
    m_matchLength = 0;
    m_matchPosition = 0;
}

void LZSS::SetCallback(ProgressCallback callback, uint32_t intervalMs)
{
    m_callback = callback;
    m_callbackInterval = intervalMs;
    // Due at once: the last call lies a whole interval back.
    m_lastCallback = Tick(true) - (intervalMs + 1);
}

namespace {

// Chains are walked this far at most; longer walks rarely find a longer match.
constexpr uint32_t kChainLimit = 48;
// Positions the look-ahead has overwritten are not yet in the expanding
// side's window, so only strings at least this far back can be named.
constexpr uint32_t kFarthest = LZSS::kWindowSize - LZSS::kMaxMatch - 1;

uint32_t HashPair(uint8_t const* bytes)
{
    return ((static_cast<uint32_t>(bytes[0]) << 8 | bytes[1]) * 2654435761u) >> 20;
}

} // namespace

void LZSS::Insert(uint16_t position)
{
    if (position == kNone)
        return;
    uint32_t const hash = HashPair(m_window + position);
    m_previous[position] = m_head[hash];
    m_head[hash] = position;
}

void LZSS::FindMatch(uint32_t limit)
{
    m_matchLength = 0;
    uint8_t const* current = m_window + m_position;
    uint32_t lastDistance = 0;
    uint16_t candidate = m_head[HashPair(current)];
    for (uint32_t steps = 0; candidate != kNone && steps < kChainLimit; ++steps) {
        uint32_t const distance = (m_position - candidate) & kMask;
        // Distances grow along a live chain; a smaller one means a stale link.
        if (distance <= lastDistance || distance > kFarthest)
            break;
        lastDistance = distance;
        uint8_t const* earlier = m_window + candidate;
        uint32_t equal = 0;
        for (; equal + 8 <= limit; equal += 8) {
            uint64_t a;
            uint64_t b;
            std::memcpy(&a, current + equal, sizeof(a));
            std::memcpy(&b, earlier + equal, sizeof(b));
            if (a != b) {
                equal += static_cast<uint32_t>(__builtin_ctzll(a ^ b) / 8);
                break;
            }
        }
        while (equal < limit && current[equal] == earlier[equal])
            ++equal;
        equal = std::min(equal, limit);
        if (equal > m_matchLength) {
            m_matchLength = equal;
            m_matchPosition = candidate;
            if (equal == limit)
                break;
        }
        candidate = m_previous[candidate];
    }
}

template<typename Source, typename Sink, typename OnToken>
void LZSS::CompressStream(Source& source, Sink& sink, OnToken onToken)
{
    uint32_t lookAhead = 0;
    uint8_t byte = 0;
    while (lookAhead < kMaxMatch && source.Next(byte)) {
        Store((m_position + lookAhead) & kMask, byte);
        ++lookAhead;
    }
    // The first byte is always a literal; its string is indexed for the next.
    m_matchLength = 0;
    m_matchPosition = 0;
    while (lookAhead > 0) {
        uint32_t replace;
        if (m_matchLength < kMinMatch) {
            sink.PutBits(1, 1);
            sink.PutBits(m_window[m_position], 8);
            replace = 1;
        } else {
            sink.PutBits(0, 1);
            sink.PutBits(m_matchPosition, kPositionBits);
            sink.PutBits(m_matchLength - kMinMatch, kLengthBits);
            replace = m_matchLength;
        }
        for (uint32_t i = 0; i < replace; ++i) {
            Insert(m_position);
            if (source.Next(byte))
                Store((m_position + kMaxMatch) & kMask, byte);
            else
                --lookAhead;
            m_position = static_cast<uint16_t>((m_position + 1) & kMask);
        }
        m_matchLength = 0;
        if (lookAhead >= kMinMatch)
            FindMatch(lookAhead);
        onToken();
    }
    sink.PutBits(0, 1 + kPositionBits);
    sink.Flush();
}

bool LZSS::CompressBuf(uint8_t const* in, uint32_t& length, uint8_t* out, uint32_t capacity, bool reset)
{
    if (!in || length == 0 || (!out && capacity != 0))
        return false;
    Reset(reset);
    m_outputCapacity = capacity;
    m_countOnly = capacity == 0;
    BufferSource source(in, length);
    BufferSink sink(out, capacity, m_countOnly, m_outputCount);
    CompressStream(source, sink, [] {});
    length = m_outputCount;
    return m_countOnly || m_outputCount <= capacity;
}

uint8_t* LZSS::CompressBuf(uint8_t const* in, uint32_t& length, uint32_t capacity, bool reset)
{
    if (!in || length == 0)
        return nullptr;
    uint8_t* out = nullptr;
    if (capacity != 0) {
        out = static_cast<uint8_t*>(xAllocMem(capacity));
        if (!out)
            return nullptr;
        std::memset(out, 0, capacity);
    }
    CompressBuf(in, length, out, capacity, reset);
    return out;
}

uint8_t* LZSS::CompressBuffer(uint8_t const* in, uint32_t& length)
{
    if (!in || length == 0)
        return nullptr;
    uint32_t size = length;
    CompressBuf(in, size, nullptr, 0, true);
    if (size == 0)
        return nullptr;
    auto* out = static_cast<uint8_t*>(xAllocMem(size));
    if (!out)
        return nullptr;
    CompressBuf(in, length, out, size, true);
    return out;
}

bool LZSS::ExpandBuffer(uint8_t const* in, uint32_t inLength, uint8_t* out, uint32_t& length, bool reset)
{
    if (!in || (!out && length != 0))
        return false;
    uint32_t const capacity = length;
    Reset(reset);
    m_outputCapacity = capacity;
    m_countOnly = capacity == 0;
    BufferBits bits(in, inLength);
    // While the output has room for any token and its overshoot, the output
    // itself is the window: bytes go straight there, matches are copied from
    // it in whole words, and the window takes the last 4 KB once at the end.
    // Both loops keep the count in a local: stores through `out` could alias
    // the object, and the compiler would reload it after each byte.
    uint32_t const start = m_position;
    uint32_t count = 0;
    bool done = false;
    bool ended = false;
    if (!m_countOnly && capacity >= kMaxMatch) {
        uint32_t const fastEnd = capacity - kMaxMatch;
        while (count <= fastEnd) {
            uint32_t head = 0;
            uint32_t value = 0;
            if (!bits.Get(9, head)) {
                done = true;
                break;
            }
            if (head & 0x100u) {
                out[count++] = static_cast<uint8_t>(head);
                continue;
            }
            if (!bits.Get(kPositionBits - 8 + kLengthBits, value)) {
                // Too few bits for a match: only an end marker can follow.
                ended = bits.Get(kPositionBits - 8, value) && (head << (kPositionBits - 8) | value) == 0;
                done = true;
                break;
            }
            uint32_t const position = head << (kPositionBits - 8) | value >> kLengthBits;
            if (position == 0) {
                done = ended = true;
                break;
            }
            uint32_t const matchLength = (value & ((1u << kLengthBits) - 1)) + kMinMatch;
            // The window slot being written is `distance` bytes after the
            // source; 0 names the slot itself, whose byte is a whole window old.
            uint32_t distance = (start + count - position) & kMask;
            if (distance == 0)
                distance = kWindowSize;
            uint8_t* to = out + count;
            if (distance <= count && distance >= 8) {
                CopyMatch(to, to - distance, matchLength);
            } else if (distance <= count) {
                // A run shorter than a word repeats bytes as they are written.
                uint8_t const* from = to - distance;
                for (uint32_t i = 0; i < matchLength; ++i)
                    to[i] = from[i];
            } else {
                // Starts in what earlier calls left in the window.
                for (uint32_t i = 0; i < matchLength; ++i)
                    to[i] = i + count >= distance ? out[count + i - distance] : m_window[(position + i) & kMask];
            }
            count += matchLength;
        }
        // The window after these bytes, as the byte-wise path would leave it.
        uint32_t const kept = std::min(count, kWindowSize);
        uint32_t const first = (start + count - kept) & kMask;
        uint32_t const head = std::min(kept, kWindowSize - first);
        std::memcpy(m_window + first, out + count - kept, head);
        std::memcpy(m_window, out + count - kept + head, kept - head);
        std::memcpy(m_window + kWindowSize, m_window, kMaxMatch);
        m_position = static_cast<uint16_t>((start + count) & kMask);
        m_outputCount = count;
    }
    if (done) {
        length = m_outputCount;
        return ended;
    }
    auto produce = [&](uint8_t byte) {
        Store(m_position, byte);
        m_position = static_cast<uint16_t>((m_position + 1) & kMask);
        if (!m_countOnly && m_outputCount < capacity)
            out[m_outputCount] = byte;
        ++m_outputCount;
    };
    for (;;) {
        // A flag bit with the eight bits after it: a literal, or the top of a position.
        uint32_t head = 0;
        uint32_t value = 0;
        if (!bits.Get(9, head))
            break;
        if (head & 0x100u) {
            produce(static_cast<uint8_t>(head));
            continue;
        }
        if (!bits.Get(kPositionBits - 8, value))
            break;
        uint32_t const position = head << (kPositionBits - 8) | value;
        if (position == 0) {
            length = m_outputCount;
            return m_countOnly || m_outputCount <= capacity;
        }
        if (!bits.Get(kLengthBits, value))
            break;
        uint32_t const matchLength = value + kMinMatch;
        for (uint32_t i = 0; i < matchLength; ++i)
            produce(m_window[(position + i) & kMask]);
    }
    // The input ended before the end marker: a cut or damaged stream.
    length = m_outputCount;
    return false;
}

void LZSS::Progress(uint32_t done, uint32_t total, bool first, bool forced)
{
    if (!m_callback)
        return;
    if (!forced && !m_lastCallback.Timeout(m_callbackInterval))
        return;
    m_lastCallback = Tick(true);
    m_callback(done, total, first);
}

bool LZSS::CompressFile(CFile const& in, CBitFile& out)
{
    Reset(true);
    uint32_t const size = FileSize(in);
    Progress(0, size, true, true);
    FileSource source(in, size);
    FileSink sink(out);
    CompressStream(source, sink, [&] { Progress(source.Taken(), size, false, false); });
    Progress(size, size, false, true);
    return true;
}

bool LZSS::ExpandFile(CBitFile& in, CFile& out)
{
    Reset(true);
    uint32_t const size = FileSize(in);
    Progress(0, size, true, true);
    // Bits read so far; progress reports them as bytes, the unit of the total.
    uint64_t bitsRead = 0;
    auto emit = [&](uint8_t byte) {
        Store(m_position, byte);
        m_position = static_cast<uint16_t>((m_position + 1) & kMask);
        out.WriteByte(static_cast<signed char>(byte));
    };
    for (;;) {
        if (in.ReadBit()) {
            emit(static_cast<uint8_t>(in.ReadBits(8)));
            bitsRead += 9;
        } else {
            uint32_t const position = static_cast<uint16_t>(in.ReadBits(kPositionBits));
            if (position == 0)
                break;
            uint32_t const matchLength = static_cast<uint32_t>(in.ReadBits(kLengthBits)) + kMinMatch;
            for (uint32_t i = 0; i < matchLength; ++i)
                emit(m_window[(position + i) & kMask]);
            bitsRead += 1 + kPositionBits + kLengthBits;
        }
        Progress(static_cast<uint32_t>(std::min<uint64_t>(bitsRead / 8, size)), size, false, false);
    }
    Progress(size, size, false, true);
    return true;
}

bool LZSS::Compress(std::string const& inName, std::string const& outName)
{
    if (inName.empty() || outName.empty())
        return false;
    CFile in;
    CBitFile out;
    if (!in.Open(inName.c_str(), XFILE_READ) || !out.Open(outName.c_str(), XFILE_WRITE | XFILE_CREATEFOLDERS))
        return false;
    return CompressFile(in, out);
}

bool LZSS::Expand(std::string const& inName, std::string const& outName)
{
    if (inName.empty() || outName.empty())
        return false;
    CBitFile in;
    CFile out;
    if (!in.Open(inName.c_str(), XFILE_READ) || !out.Open(outName.c_str(), XFILE_WRITE | XFILE_CREATEFOLDERS))
        return false;
    return ExpandFile(in, out);
}
