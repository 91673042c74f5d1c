#include "groundwork/compress/quicklz.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

ox::log::Log const log("compress.quicklz");

using quicklz::kLongHeaderSize;
using quicklz::kScratchSize;
using quicklz::kShortHeaderSize;
using quicklz::kStreamingBuffer;

constexpr uint32_t kBuckets = 2048;
constexpr uint32_t kSlotsPerBucket = 4;
constexpr uint32_t kItemsPerGroup = 31;
constexpr uint32_t kLastGroupBit = 0x80000000u;
constexpr uint32_t kLongHeaderFrom = 216;
constexpr uint32_t kMinimumBody = 9;
constexpr uint32_t kMaximumInput = 0xFFFFFFFFu - quicklz::kCompressionReserve;
constexpr uint8_t kFlagsBase = 0x58;
constexpr uint8_t kFlagCompressed = 0x01;
constexpr uint8_t kFlagLongHeader = 0x02;

// Our scratch layout keeps the 32-bit library's size: an alignment reserve,
// the history fill, the history, 32-bit slot positions and one counter byte
// per bucket.
constexpr size_t kPosOffset = 8;
constexpr size_t kHistoryOffset = 16;
constexpr size_t kSlotsOffset = kHistoryOffset + kStreamingBuffer;
constexpr size_t kCountersOffset = kSlotsOffset + kBuckets * kSlotsPerBucket * sizeof(uint32_t);
static_assert(kCountersOffset + kBuckets == kScratchSize);
static_assert(kSlotsOffset % alignof(uint32_t) == 0);
// The word loads below read the stream's bytes in little-endian order.
static_assert(std::endian::native == std::endian::little);

uint32_t ReadLe32(uint8_t const* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteLe32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t Load32(uint8_t const* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

uint64_t Load64(uint8_t const* bytes)
{
    uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// The bucket of a position from the little-endian word that starts there.
constexpr uint32_t BucketOfWord(uint32_t word)
{
    uint32_t const v = word & 0xFFFFFFu;
    return (v ^ (v >> 9) ^ (v >> 13)) & (kBuckets - 1);
}

// The dictionary bucket of the three bytes at `bytes`.
constexpr uint32_t Bucket(uint8_t const* bytes)
{
    uint32_t const v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16;
    return (v ^ (v >> 9) ^ (v >> 13)) & (kBuckets - 1);
}

constexpr uint8_t kAbc[] = { 'a', 'b', 'c' };
constexpr uint8_t kIng[] = { 'i', 'n', 'g' };
constexpr uint8_t kOnes[] = { 0xFF, 0xFF, 0xFF };
static_assert(Bucket(kAbc) == 203 && Bucket(kIng) == 1765 && Bucket(kOnes) == 2047);

// A view of one direction's stream state inside the caller's scratch area.
class StreamState {
public:
    explicit StreamState(char* scratch)
        : m_bytes(reinterpret_cast<uint8_t*>(scratch))
    {
    }

    uint64_t Pos() const
    {
        uint64_t pos = 0;
        std::memcpy(&pos, m_bytes + kPosOffset, sizeof(pos));
        return pos;
    }
    void SetPos(uint64_t pos) { std::memcpy(m_bytes + kPosOffset, &pos, sizeof(pos)); }
    uint8_t* History() { return m_bytes + kHistoryOffset; }
    uint32_t* Slots() { return reinterpret_cast<uint32_t*>(m_bytes + kSlotsOffset); }
    uint8_t* Counters() { return m_bytes + kCountersOffset; }
    void ClearDictionary() { std::memset(Counters(), 0, kBuckets); }

private:
    uint8_t* m_bytes;
};

// Writes the items of one compressed body in groups of 31 behind 4-byte
// control words.
class BodyWriter {
public:
    explicit BodyWriter(uint8_t* body)
        : m_body(body)
    {
    }

    size_t Used() const { return m_used; }
    bool GroupComplete() const { return m_items == kItemsPerGroup; }

    void Literal(uint8_t byte)
    {
        StartItem();
        m_body[m_used++] = byte;
    }

    void Match(uint32_t bucket, uint32_t slot, uint32_t length)
    {
        StartItem();
        m_control |= 1u << (m_items - 1);
        uint32_t const code = length <= 9 ? length - 2 : 0;
        uint32_t const v = slot | code << 2 | bucket << 5;
        m_body[m_used++] = static_cast<uint8_t>(v);
        m_body[m_used++] = static_cast<uint8_t>(v >> 8);
        if (code == 0)
            m_body[m_used++] = static_cast<uint8_t>(length);
    }

    // Closes the last group and pads the body; returns the body size.
    size_t Finish()
    {
        WriteLe32(m_body + m_controlAt, m_control | kLastGroupBit);
        while (m_used < kMinimumBody)
            m_body[m_used++] = 0;
        return m_used;
    }

private:
    void StartItem()
    {
        if (m_items == kItemsPerGroup) {
            WriteLe32(m_body + m_controlAt, m_control | kLastGroupBit);
            m_controlAt = m_used;
            m_used += 4;
            m_control = 0;
            m_items = 0;
        }
        ++m_items;
    }

    uint8_t* m_body;
    size_t m_used { 4 };
    size_t m_controlAt { 0 };
    uint32_t m_control { 0 };
    uint32_t m_items { 0 };
};

// Compresses `n` bytes at area[start..] against the dictionary; the area is
// the history buffer or, for a block that does not fit, the block itself.
// Returns the body size, or 0 when the block is to be stored instead.
class BlockEncoder {
public:
    BlockEncoder(StreamState& state, uint8_t const* area, uint32_t start, uint32_t n)
        : m_slots(state.Slots())
        , m_counters(state.Counters())
        , m_area(area)
        , m_start(start)
        , m_n(n)
    {
    }

    size_t Encode(uint8_t* body)
    {
        BodyWriter writer(body);
        int64_t const n = m_n;
        int64_t p = 0;
        while (p <= n - 11) {
            if (writer.GroupComplete() && p > 3 * (n / 4) && static_cast<int64_t>(writer.Used()) > p - p / 32)
                return 0;
            uint32_t const position = m_start + static_cast<uint32_t>(p);
            uint32_t const limit = static_cast<uint32_t>(std::min<int64_t>(255, n - 4 - p));
            // Positions up to n - 11 have at least 10 bytes after them in the block.
            uint32_t const word = Load32(m_area + position) & 0xFFFFFFu;
            uint32_t const bucket = BucketOfWord(word);
            uint32_t const candidates = std::min<uint32_t>(m_counters[bucket], kSlotsPerBucket);
            uint32_t bestLength = 0;
            uint32_t bestSlot = 0;
            for (uint32_t slot = 0; slot < candidates; ++slot) {
                uint32_t const entry = m_slots[bucket * kSlotsPerBucket + slot];
                if (entry + 3 > position || (Load32(m_area + entry) & 0xFFFFFFu) != word)
                    continue;
                uint32_t const length = MatchLength(entry, position, limit);
                if (length > bestLength) {
                    bestLength = length;
                    bestSlot = slot;
                }
            }
            Insert(bucket, position);
            if (bestLength >= 3) {
                writer.Match(bucket, bestSlot, bestLength);
                p += bestLength;
            } else {
                writer.Literal(m_area[position]);
                ++p;
            }
        }
        for (; p < n; ++p) {
            uint32_t const position = m_start + static_cast<uint32_t>(p);
            writer.Literal(m_area[position]);
            if (p <= n - 4)
                Insert(Bucket(m_area + position), position);
        }
        return writer.Finish();
    }

private:
    // Equal bytes from entry and position on, given that the first three match;
    // reads stay below position + limit, inside the block.
    uint32_t MatchLength(uint32_t entry, uint32_t position, uint32_t limit) const
    {
        uint8_t const* a = m_area + entry;
        uint8_t const* b = m_area + position;
        uint32_t length = 3;
        while (length + 8 <= limit) {
            uint64_t const difference = Load64(a + length) ^ Load64(b + length);
            if (difference != 0)
                return length + static_cast<uint32_t>(__builtin_ctzll(difference) / 8);
            length += 8;
        }
        while (length < limit && a[length] == b[length])
            ++length;
        return length;
    }

    void Insert(uint32_t bucket, uint32_t position)
    {
        uint8_t& counter = m_counters[bucket];
        m_slots[bucket * kSlotsPerBucket + (counter & 3u)] = position;
        ++counter;
    }

    uint32_t* m_slots;
    uint8_t* m_counters;
    uint8_t const* m_area;
    uint32_t m_start;
    uint32_t m_n;
};

// The expanding side keeps its own counter meaning: bits 0-1 count insertions
// modulo 4 (the next slot to fill) and bit 2 says every slot was filled since
// the last clear, which an 8-bit wrapping count cannot tell. Counting 0..7
// and falling back from 8 to 4 gives exactly that.
constexpr uint8_t NextCounter(uint8_t counter)
{
    uint32_t const next = counter + 1u;
    return static_cast<uint8_t>((next & 7u) | ((next >> 1) & 4u));
}

// Counts 0..3 fill that many slots, and 4..7 all of them.
constexpr bool SlotFilled(uint8_t counter, uint32_t slot)
{
    return slot < std::min<uint32_t>(counter, kSlotsPerBucket);
}

static_assert(NextCounter(0) == 1 && NextCounter(3) == 4 && NextCounter(4) == 5 && NextCounter(7) == 4);
static_assert(!SlotFilled(0, 0) && SlotFilled(1, 0) && !SlotFilled(1, 1) && SlotFilled(4, 3));

// Bytes one group of 31 items can take from a body (three per match) and
// give to the output (255 per match).
constexpr size_t kGroupBodyBytes = 4 + kItemsPerGroup * 3;
constexpr int64_t kGroupOutputBytes = kItemsPerGroup * 255;
// Literal and match copies move 16 or 8 bytes at a time and may read and
// write that far past their end.
constexpr int64_t kCopySlack = 16;

// Expands one compressed body into area[start..start + n). The cursor lives
// in locals of one function: the byte stores of the output may alias any
// member, which would force the compiler to reload it after every store.
// Dictionary positions are hashed from bytes that are not being written at
// that moment (the body for literals, the match source for a match's first
// bytes), so that a load never waits on a store still in flight.
class BlockDecoder {
public:
    BlockDecoder(StreamState& state, uint8_t* area, uint32_t start, uint32_t n)
        : m_slots(state.Slots())
        , m_counters(state.Counters())
        , m_area(area)
        , m_start(start)
        , m_n(n)
    {
    }

    bool Decode(uint8_t const* body, size_t bodySize)
    {
        uint32_t* const slots = m_slots;
        uint8_t* const counters = m_counters;
        uint32_t const start = m_start;
        uint8_t* const out = m_area + start;
        int64_t const n = m_n;
        auto insert = [slots, counters](uint32_t bucket, uint32_t position) {
            uint8_t const counter = counters[bucket];
            slots[bucket * kSlotsPerBucket + (counter & 3u)] = position;
            counters[bucket] = NextCounter(counter);
        };
        // Inserts positions first..last (relative, last <= n - 4) from the output.
        auto insertRange = [&](int64_t first, int64_t last) {
            int64_t q = std::max<int64_t>(first, 0);
            for (; q + 5 <= last && q + 8 <= n; q += 6) {
                uint64_t const word = Load64(out + q);
                uint32_t const position = start + static_cast<uint32_t>(q);
                for (uint32_t k = 0; k < 6; ++k)
                    insert(BucketOfWord(static_cast<uint32_t>(word >> (8 * k))), position + k);
            }
            for (; q <= last; ++q)
                insert(BucketOfWord(Load32(out + q)), start + static_cast<uint32_t>(q));
        };

        int64_t p = 0;
        int64_t next = 0;
        size_t in = 0;
        uint32_t control = 0;
        uint32_t itemsLeft = 0;
        bool literalsOnly = false;

        // Whole groups far enough from both ends need no bounds checks per item.
        if (n > kGroupOutputBytes + 11 + kCopySlack && bodySize > kGroupBodyBytes + static_cast<size_t>(kCopySlack)) {
            uint8_t* const area = m_area;
            uint8_t* op = out;
            uint8_t* pending = out;
            uint8_t const* ip = body;
            uint8_t const* const ipLimit = body + bodySize - kGroupBodyBytes - kCopySlack;
            uint8_t const* const opLimit = out + n - kGroupOutputBytes - 11 - kCopySlack;
            auto positionOf = [area](uint8_t const* at) { return static_cast<uint32_t>(at - area); };
            while (ip <= ipLimit && op <= opLimit) {
                uint32_t bits = ReadLe32(ip);
                ip += 4;
                uint32_t left = kItemsPerGroup;
                while (left != 0) {
                    uint32_t const run = std::min(static_cast<uint32_t>(__builtin_ctz(bits | kLastGroupBit)), left);
                    // A run of none still copies 16 bytes: whatever lands past the run is
                    // overwritten by the match that follows before anything reads it.
                    std::memcpy(op, ip, 16);
                    for (uint32_t i = 16; i < run; i += 16)
                        std::memcpy(op + i, ip + i, 16);
                    uint8_t* const last = op + run - 3;
                    // Positions before this run wait for its first bytes.
                    for (; pending < op && pending <= last; ++pending) {
                        uint32_t const word = static_cast<uint32_t>(pending[0]) | static_cast<uint32_t>(pending[1]) << 8
                            | static_cast<uint32_t>(pending[2]) << 16;
                        insert(BucketOfWord(word), positionOf(pending));
                    }
                    // The run's own positions whose three bytes lie inside it.
                    for (; pending + 5 <= last; pending += 6) {
                        uint64_t const word = Load64(ip + (pending - op));
                        uint32_t const position = positionOf(pending);
                        for (uint32_t k = 0; k < 6; ++k)
                            insert(BucketOfWord(static_cast<uint32_t>(word >> (8 * k))), position + k);
                    }
                    for (; pending <= last; ++pending)
                        insert(BucketOfWord(Load32(ip + (pending - op))), positionOf(pending));
                    ip += run;
                    op += run;
                    left -= run;
                    bits >>= run;
                    if (left == 0)
                        break;
                    bits >>= 1;
                    --left;
                    uint32_t const v = static_cast<uint32_t>(ip[0]) | static_cast<uint32_t>(ip[1]) << 8;
                    uint32_t const slot = v & 3u;
                    uint32_t const code = (v >> 2) & 7u;
                    uint32_t const bucket = v >> 5;
                    // Short and long lengths mix unpredictably: choose without a branch.
                    uint32_t const longLength = ip[2];
                    uint32_t const length = code != 0 ? code + 2 : longLength;
                    ip += code != 0 ? 2 : 3;
                    if (length < 3)
                        return log.Error("qlz_decompress: Match of length %u at %lld runs past the block", length,
                            static_cast<long long>(op - out));
                    if (!SlotFilled(counters[bucket], slot))
                        return log.Error("qlz_decompress: Match names an empty dictionary slot");
                    uint32_t const entry = slots[bucket * kSlotsPerBucket + slot];
                    uint32_t const position = positionOf(op);
                    if (entry + 3 > position)
                        return log.Error("qlz_decompress: Match source lies ahead of the output");
                    uint8_t const* from = area + entry;
                    // The match's first three bytes, and with them the words of the
                    // one or two literal positions still waiting before it. The source
                    // check above puts the match at least three bytes into the area, so
                    // the two bytes before it are inside it.
                    uint64_t const word = static_cast<uint64_t>(Load32(from) & 0xFFFFFFu) << 16
                        | static_cast<uint64_t>(op[-1]) << 8 | op[-2];
                    if (entry + 16 <= position) {
                        std::memcpy(op, from, 16);
                        for (uint32_t i = 16; i < length; i += 16)
                            std::memcpy(op + i, from + i, 16);
                    } else if (entry + 8 <= position) {
                        for (uint32_t i = 0; i < length; i += 8)
                            std::memcpy(op + i, from + i, 8);
                    } else {
                        for (uint32_t i = 0; i < length; ++i)
                            op[i] = from[i];
                    }
                    if (pending + 2 <= op)
                        insert(BucketOfWord(static_cast<uint32_t>(word)), position - 2);
                    if (pending + 1 <= op)
                        insert(BucketOfWord(static_cast<uint32_t>(word >> 8)), position - 1);
                    insert(BucketOfWord(static_cast<uint32_t>(word >> 16)), position);
                    op += length;
                    pending = op;
                }
            }
            in = static_cast<size_t>(ip - body);
            p = op - out;
            next = pending - out;
        }

        while (p < n) {
            if (itemsLeft == 0) {
                if (bodySize - in < 4)
                    return log.Error("qlz_decompress: Block ends inside a control word");
                control = ReadLe32(body + in);
                in += 4;
                itemsLeft = kItemsPerGroup;
            }
            if (literalsOnly || !(control & 1u)) {
                // A run of literals up to the next match bit, the group's end or the block's end.
                uint32_t const zeros
                    = literalsOnly ? itemsLeft : static_cast<uint32_t>(__builtin_ctz(control | kLastGroupBit));
                uint32_t const run = static_cast<uint32_t>(std::min<int64_t>(std::min(zeros, itemsLeft), n - p));
                if (bodySize - in < run)
                    return log.Error("qlz_decompress: Block ends inside its literals");
                if (in + run + 8 <= bodySize && p + run + 8 <= n) {
                    for (uint32_t i = 0; i < run; i += 8) {
                        uint64_t const chunk = Load64(body + in + i);
                        std::memcpy(out + p + i, &chunk, sizeof(chunk));
                    }
                } else {
                    std::memcpy(out + p, body + in, run);
                }
                in += run;
                p += run;
                itemsLeft -= run;
                control >>= run;
                // Once a literal lies in the last 11 bytes, every later item is a literal.
                if (p - 1 >= n - 11)
                    literalsOnly = true;
                continue;
            }
            control >>= 1;
            --itemsLeft;
            if (p > n - 11 || bodySize - in < 2)
                return log.Error("qlz_decompress: Match where the block allows none");
            uint32_t const v = static_cast<uint32_t>(body[in]) | static_cast<uint32_t>(body[in + 1]) << 8;
            in += 2;
            uint32_t const slot = v & 3u;
            uint32_t const code = (v >> 2) & 7u;
            uint32_t const bucket = v >> 5;
            uint32_t length = code + 2;
            if (code == 0) {
                if (in >= bodySize)
                    return log.Error("qlz_decompress: Block ends inside a match");
                length = body[in++];
            }
            if (length < 3 || p + length > n - 4)
                return log.Error("qlz_decompress: Match of length %u at %lld runs past the block", length,
                    static_cast<long long>(p));
            insertRange(next, p - 3);
            if (!SlotFilled(counters[bucket], slot))
                return log.Error("qlz_decompress: Match names an empty dictionary slot");
            uint32_t const entry = slots[bucket * kSlotsPerBucket + slot];
            uint32_t const position = start + static_cast<uint32_t>(p);
            if (entry + 3 > position)
                return log.Error("qlz_decompress: Match source lies ahead of the output");
            uint8_t const* from = m_area + entry;
            uint8_t* to = out + p;
            if (entry + 8 <= position && p + length + 8 <= n) {
                // Eight bytes at a time: the source stays at least eight bytes behind, and the
                // overshoot of up to seven bytes lands inside the block and is written again later.
                for (uint32_t i = 0; i < length; i += 8) {
                    uint64_t const chunk = Load64(from + i);
                    std::memcpy(to + i, &chunk, sizeof(chunk));
                }
            } else {
                // An overlapping source repeats the bytes being written, so copy forward one at a time.
                for (uint32_t i = 0; i < length; ++i)
                    to[i] = from[i];
            }
            insertRange(std::max(next, p - 2), p);
            next = p + length;
            p = next;
        }
        insertRange(next, n - 4);
        bool const exact = in == bodySize;
        bool const padded = bodySize == kMinimumBody && in < kMinimumBody;
        if (!exact && !padded)
            return log.Error("qlz_decompress: Block carries %zu bytes beyond its items", bodySize - in);
        return true;
    }

private:
    uint32_t* m_slots;
    uint8_t* m_counters;
    uint8_t* m_area;
    uint32_t m_start;
    uint32_t m_n;
};

uint32_t HeaderSize(uint32_t n) { return n < kLongHeaderFrom ? kShortHeaderSize : kLongHeaderSize; }

void WriteHeader(uint8_t* block, bool compressed, uint32_t total, uint32_t n)
{
    bool const longHeader = n >= kLongHeaderFrom;
    block[0]
        = static_cast<uint8_t>(kFlagsBase | (compressed ? kFlagCompressed : 0) | (longHeader ? kFlagLongHeader : 0));
    if (longHeader) {
        WriteLe32(block + 1, total);
        WriteLe32(block + 5, n);
    } else {
        block[1] = static_cast<uint8_t>(total);
        block[2] = static_cast<uint8_t>(n);
    }
}

// Compresses into `block` and returns its size; stores the input when the
// encoder gives up, and reports that through `stored`.
uint32_t CompressBlock(
    StreamState& state, uint8_t const* area, uint32_t start, uint32_t n, uint8_t* block, bool& stored)
{
    uint32_t const header = HeaderSize(n);
    size_t const body = BlockEncoder(state, area, start, n).Encode(block + header);
    stored = body == 0;
    if (stored) {
        std::memcpy(block + header, area + start, n);
        WriteHeader(block, false, header + n, n);
        return header + n;
    }
    uint32_t const total = header + static_cast<uint32_t>(body);
    WriteHeader(block, true, total, n);
    return total;
}

} // namespace

unsigned int qlz_compress(void const* source, char* destination, unsigned int size, char* scratch)
{
    if (size == 0 || size > kMaximumInput)
        return 0;
    StreamState state(scratch);
    auto const* input = static_cast<uint8_t const*>(source);
    auto* block = reinterpret_cast<uint8_t*>(destination);
    bool stored = false;
    uint64_t const pos = state.Pos();
    if (pos + size <= kStreamingBuffer) {
        std::memcpy(state.History() + pos, input, size);
        uint32_t const total = CompressBlock(state, state.History(), static_cast<uint32_t>(pos), size, block, stored);
        if (stored)
            state.ClearDictionary();
        state.SetPos(pos + size);
        return total;
    }
    state.ClearDictionary();
    uint32_t const total = CompressBlock(state, input, 0, size, block, stored);
    state.ClearDictionary();
    state.SetPos(0);
    return total;
}

unsigned int qlz_size_compressed(char const* source)
{
    auto const* bytes = reinterpret_cast<uint8_t const*>(source);
    return (bytes[0] & kFlagLongHeader) ? ReadLe32(bytes + 1) : bytes[1];
}

unsigned int qlz_size_decompressed(char const* source)
{
    auto const* bytes = reinterpret_cast<uint8_t const*>(source);
    return (bytes[0] & kFlagLongHeader) ? ReadLe32(bytes + 5) : bytes[2];
}

unsigned int qlz_decompress(char const* source, void* destination, char* scratch)
{
    auto const flags = static_cast<uint8_t>(source[0]);
    if (flags < kFlagsBase || flags > (kFlagsBase | kFlagCompressed | kFlagLongHeader))
        return log.Error("qlz_decompress: Not a block of this stream format (flags 0x%02x)", flags);
    return quicklz::Decompress(reinterpret_cast<uint8_t const*>(source), qlz_size_compressed(source),
        static_cast<uint8_t*>(destination), qlz_size_decompressed(source), scratch);
}

int qlz_get_setting(int setting)
{
    switch (setting) {
    case 0:
        return 2;
    case 1:
    case 2:
        return static_cast<int>(kScratchSize);
    case 3:
        return static_cast<int>(kStreamingBuffer);
    case 6:
        return 1;
    case 7:
        return 1;
    case 8:
        return 4;
    case 9:
        return 0;
    default:
        return -1;
    }
}

namespace quicklz {

uint32_t Decompress(uint8_t const* block, size_t blockSize, uint8_t* destination, size_t capacity, char* scratch)
{
    if (blockSize < kShortHeaderSize)
        return log.Error("qlz_decompress: Block of %zu bytes is shorter than a header", blockSize);
    uint8_t const flags = block[0];
    if (flags < kFlagsBase || flags > (kFlagsBase | kFlagCompressed | kFlagLongHeader))
        return log.Error("qlz_decompress: Not a block of this stream format (flags 0x%02x)", flags);
    uint32_t const header = (flags & kFlagLongHeader) ? kLongHeaderSize : kShortHeaderSize;
    if (blockSize < header)
        return log.Error("qlz_decompress: Block of %zu bytes is shorter than its header", blockSize);
    uint32_t const total = (flags & kFlagLongHeader) ? ReadLe32(block + 1) : block[1];
    uint32_t const n = (flags & kFlagLongHeader) ? ReadLe32(block + 5) : block[2];
    if (total != blockSize)
        return log.Error("qlz_decompress: Header size %u disagrees with the block's %zu bytes", total, blockSize);
    if (n == 0 || n > capacity)
        return log.Error("qlz_decompress: Expanded size %u does not fit %zu bytes", n, capacity);

    StreamState state(scratch);
    uint64_t const pos = state.Pos();
    if (pos > kStreamingBuffer)
        return log.Error("qlz_decompress: Stream state is damaged");
    bool const fits = pos + n <= kStreamingBuffer;
    if (!fits)
        state.ClearDictionary();
    // A block that fills the whole history from its start leaves nothing a
    // later block could reach (the next one starts afresh), and nothing
    // before it is in the dictionary: it expands straight into the
    // destination, sparing the copy out of the history.
    bool const fillsHistory = pos == 0 && n == kStreamingBuffer;
    bool const inHistory = fits && !fillsHistory;
    uint8_t* area = inHistory ? state.History() : destination;
    uint32_t const start = fits ? static_cast<uint32_t>(pos) : 0;
    uint8_t const* body = block + header;
    size_t const bodySize = total - header;

    if (!(flags & kFlagCompressed)) {
        if (bodySize != n)
            return log.Error("qlz_decompress: Stored block holds %zu bytes, header says %u", bodySize, n);
        std::memcpy(area + start, body, n);
        state.ClearDictionary();
    } else if (!BlockDecoder(state, area, start, n).Decode(body, bodySize)) {
        return 0;
    }

    if (fits) {
        if (inHistory)
            std::memcpy(destination, area + start, n);
        state.SetPos(pos + n);
    } else {
        state.ClearDictionary();
        state.SetPos(0);
    }
    return n;
}

} // namespace quicklz
