/*
 * Turns a buffer into a self-describing block and back, in place. Compression filters a copy of
 * the data as Analyse suggests, block-sorts it, applies move-to-front and splits the symbols into
 * a ternary and a rest stream; where the two codes come out longer than the input, it writes a
 * stored block instead. Expansion chooses its path by the stored flag, merges the streams, undoes
 * the steps from last to first and compares the checksum before it overwrites the buffer. Results
 * are the new length, or -1 with the reason in `error`.
 */
#include "groundwork/compress/zzipengine.h"

#include "groundwork/compress/zzipanalysis.h"
#include "groundwork/compress/zzipblocksort.h"
#include "groundwork/compress/zzipfilters.h"
#include "groundwork/compress/zzipmovetofront.h"
#include "groundwork/compress/zziprestcoder.h"
#include "groundwork/compress/zzipruns.h"
#include "groundwork/compress/zzipternarycoder.h"
#include "groundwork/compress/zziptext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace zzip {
namespace {

    using Bytes = std::vector<uint8_t>;

    // Offsets of the compressed block's fields.
    constexpr uint32_t kAtWorkSize = 0;
    constexpr uint32_t kAtChecksum = 4;
    constexpr uint32_t kAtFlags = 8;
    constexpr uint32_t kAtSize = 10; // stored size, or the filtered size
    constexpr uint32_t kAtRestCount = 14;
    constexpr uint32_t kAtPrimary = 18;
    constexpr uint32_t kAtLargest = 22;
    // The size field of the ternary stream follows the rest code, so its place depends on this
    // value and has no constant.
    constexpr uint32_t kAtRestSize = 23;
    constexpr uint32_t kAtRestCode = 27;

    // 0 and 1 stand for themselves in the ternary stream; 2 says that the real symbol, itself 2 or
    // more, comes next in the rest stream.
    constexpr uint32_t kTernaryEscape = 2;
    constexpr uint8_t kWordCodeFirst = 123;
    constexpr uint8_t kWordCodeLast = 129;

    // The buffers one expansion works in, kept per thread from one call to
    // the next: a fresh buffer of a large block costs a page fault every few
    // kilobytes on every call. Buffers beyond kKeptWorkSize are given back
    // after the call, so that one huge block does not pin its memory.
    struct ExpandWork {
        static constexpr size_t kKeptWorkSize = size_t { 4 } << 20;

        Bytes symbols;
        Bytes rest;
        Bytes data;
        Bytes next;

        void Trim()
        {
            // Swapping with an empty temporary gives the memory back, which clear() would not.
            // Each buffer is judged alone, so a thread can keep up to four times 4 MiB.
            for (Bytes* bytes : { &symbols, &rest, &data, &next })
                if (bytes->capacity() > kKeptWorkSize)
                    Bytes().swap(*bytes);
        }
    };

    ExpandWork& ThreadExpandWork()
    {
        thread_local ExpandWork work;
        return work;
    }

    // Trims the thread's work buffers however the expansion ends.
    class TrimOnExit {
    public:
        explicit TrimOnExit(ExpandWork& work)
            : m_work(work)
        {
        }
        TrimOnExit(TrimOnExit const&) = delete;
        TrimOnExit& operator=(TrimOnExit const&) = delete;
        ~TrimOnExit() { m_work.Trim(); }

    private:
        ExpandWork& m_work;
    };

    // Lets a caller set the code and return the failure value in one statement.
    int32_t Fail(Error& error, Error code)
    {
        error = code;
        return -1;
    }

    // Both kinds of block share these ten bytes, so ExpandBlock can read the flags before it knows
    // which kind it has.
    void WriteCommonHeader(uint8_t* block, uint32_t workSize, uint32_t checksum, uint16_t flags)
    {
        WriteLE32(block + kAtWorkSize, workSize);
        WriteLE32(block + kAtChecksum, checksum);
        WriteLE16(block + kAtFlags, flags);
    }

    // The data moves up behind the header; the spare bytes behind it make room.
    int32_t WriteStored(uint8_t* buffer, uint32_t length, uint32_t checksum)
    {
        // The ranges may overlap, hence memmove, and the move comes first because the header lands
        // on the data's first bytes.
        std::memmove(buffer + kStoredHeader, buffer, length);
        WriteCommonHeader(buffer, length + kExtraBytes, checksum, kFlagStored);
        WriteLE32(buffer + kAtSize, length);
        return static_cast<int32_t>(length + kStoredHeader);
    }

    // Makes `next` the data and keeps track of the longest it has been.
    void Replace(Bytes& data, Bytes& next, uint32_t& longest)
    {
        data.swap(next);
        // The maximum goes into the header as the work size, which expansion uses as its limit. A
        // step that grows the data therefore counts even if a later one shrinks it again.
        longest = std::max(longest, static_cast<uint32_t>(data.size()));
    }

    // Works on copies and leaves `buffer` alone until a block is written. A failure therefore
    // keeps the caller's data, and the fallback to a stored block still finds the original bytes
    // there.
    int32_t Compress(uint8_t* buffer, uint32_t length, Error& error)
    {
        uint32_t const checksum = Checksum(buffer, length);
        if (length <= kStoreAlways)
            return WriteStored(buffer, length, checksum);

        Analysis const analysis = Analyse(buffer, length);
        uint32_t type = analysis.type;
        uint32_t mode = 0;
        bool runs = analysis.runs;
        bool words = analysis.words;
        Bytes data(buffer, buffer + length);
        Bytes next;
        uint32_t longest = length;

        if (HasChannelHeader(data.data(), length)) {
            next.resize(length);
            SplitChannels(data.data(), length, next.data());
            mode = kModeChannels;
            type = kTypePlain;
            runs = true;
            // Unmapped data may hold the word codes itself.
            words = false;
        }
        if (runs) {
            EncodeRuns(data.data(), static_cast<uint32_t>(data.size()), next);
            Replace(data, next, longest);
        }
        // Calls are converted while the code still runs forwards; expansion therefore reverses
        // first and converts back afterwards.
        if (type == kTypeX86)
            AbsoluteCalls(data.data(), static_cast<uint32_t>(data.size()));
        if (type == kTypeFullAlphabet || type == kTypeX86)
            std::reverse(data.begin(), data.end());
        if (type == kTypeText) {
            MapText(data.data(), static_cast<uint32_t>(data.size()), next);
            Replace(data, next, longest);
        }
        // Run counts next to bytes of 247 and 248 map to the word codes; the
        // replacement would then not be reversible, so it is left out.
        if (words && std::any_of(data.begin(), data.end(), [](uint8_t byte) {
                return byte >= kWordCodeFirst && byte <= kWordCodeLast;
            }))
            words = false;
        if (words) {
            ReplaceWords(data.data(), static_cast<uint32_t>(data.size()), next);
            Replace(data, next, longest);
        }
        bool lastByte = false;
        if (data.size() >= 2 && data.back() == 0xFF) {
            // With 0x41 before it, a final 0xFF becomes 0xBE, and expansion adds 0x41 again to get
            // 0xFF, both modulo 256. The flag is needed because the new byte does not show that it
            // was changed.
            data.back() = static_cast<uint8_t>(data.back() - data[data.size() - 2]);
            lastByte = true;
        }
        // The header will hold longest + kExtraBytes, and ExpandCompressed turns down a work size
        // above kMaxWorkSize, so such a block could not be read back.
        if (longest > kMaxWorkSize - kExtraBytes)
            return Fail(error, kTooLarge);

        uint32_t const filtered = static_cast<uint32_t>(data.size());
        // From here `next` and, once the sort is done, `data` serve under new names. `filtered`
        // keeps the size because `data` is cleared to collect the rest symbols.
        Bytes& symbols = next;
        symbols.resize(filtered);
        uint32_t primary = 0;
        if (Error const sorted = BlockSort(data.data(), filtered, symbols.data(), primary); sorted != kOk)
            return Fail(error, sorted);
        MoveToFront(symbols.data(), filtered);

        // Everything from 2 up goes to the rest stream, leaving 0, 1 and 2.
        Bytes& rest = data;
        rest.clear();
        // Starts at 1 so that a block without rest symbols still stores a nonzero value;
        // DecodeSymbols takes 0 as damage.
        uint32_t largest = 1;
        // Symbols 0 5 1 2 become 0 2 1 2 here, with 5 2 in the rest stream and 5 as the largest.
        for (uint8_t& symbol : symbols) {
            if (symbol < kTernaryEscape)
                continue;
            largest = std::max<uint32_t>(largest, symbol);
            rest.push_back(symbol);
            symbol = kTernaryEscape;
        }
        Bytes restCode;
        RestCoder(largest).Encode(rest.data(), static_cast<uint32_t>(rest.size()), restCode);
        Bytes ternaryCode;
        TernaryCoder::Encode(symbols.data(), filtered, ternaryCode);
        // Only the codes are compared. The fields around them take 31 bytes (27 up to the rest
        // code, 4 for the ternary size), so a block can be up to 31 bytes longer than the input,
        // and the caller's spare bytes must cover that.
        if (restCode.size() + ternaryCode.size() > length)
            return WriteStored(buffer, length, checksum);

        uint16_t flags = static_cast<uint16_t>(TypeBits(type) | ModeBits(mode));
        if (runs)
            flags |= kFlagRuns;
        if (words)
            flags |= kFlagWords;
        if (lastByte)
            flags |= kFlagLastByte;
        WriteCommonHeader(buffer, longest + kExtraBytes, checksum, flags);
        WriteLE32(buffer + kAtSize, filtered);
        WriteLE32(buffer + kAtRestCount, static_cast<uint32_t>(rest.size()));
        WriteLE32(buffer + kAtPrimary, primary);
        // The rest coder is built from this value, so the decoder must be given the same one.
        buffer[kAtLargest] = static_cast<uint8_t>(largest);
        uint8_t* at = buffer + kAtRestSize;
        WriteLE32(at, static_cast<uint32_t>(restCode.size()));
        at = std::copy(restCode.begin(), restCode.end(), at + 4);
        WriteLE32(at, static_cast<uint32_t>(ternaryCode.size()));
        at = std::copy(ternaryCode.begin(), ternaryCode.end(), at + 4);
        return static_cast<int32_t>(at - buffer);
    }

    int32_t ExpandStored(uint8_t* buffer, uint32_t length, uint32_t capacity, Error& error)
    {
        uint32_t const size = ReadLE32(buffer + kAtSize);
        if (size > kMaxBlockSize || size > capacity)
            return Fail(error, kTooLarge);
        // ExpandBlock has already checked that length reaches kStoredHeader, so the subtraction
        // cannot wrap.
        if (size > length - kStoredHeader)
            return Fail(error, kDamaged);
        // Compared before the move, so a block that fails here stays as it was.
        if (Checksum(buffer + kStoredHeader, size) != ReadLE32(buffer + kAtChecksum))
            return Fail(error, kDamaged);
        std::memmove(buffer, buffer + kStoredHeader, size);
        return static_cast<int32_t>(size);
    }

    // Decodes both streams and merges them into the move-to-front symbols.
    Error DecodeSymbols(uint8_t const* block, uint32_t length, uint32_t filtered, Bytes& symbols, Bytes& rest)
    {
        uint32_t const restCount = ReadLE32(block + kAtRestCount);
        uint32_t const largest = block[kAtLargest];
        uint32_t const restSize = ReadLE32(block + kAtRestSize);
        // The subtraction relies on ExpandCompressed having checked length against
        // kCompressedHeader. Bounding restSize here keeps the later subtraction for the ternary
        // size from wrapping too.
        if (restCount > filtered || largest == 0 || restSize > length - kCompressedHeader)
            return kDamaged;
        uint8_t const* restCode = block + kAtRestCode;
        uint32_t const ternarySize = ReadLE32(restCode + restSize);
        if (ternarySize > length - kCompressedHeader - restSize)
            return kDamaged;
        uint8_t const* ternaryCode = restCode + restSize + 4;

        symbols.resize(filtered);
        if (!TernaryCoder::Decode(ternaryCode, ternarySize, symbols.data(), filtered))
            return kDamaged;
        // The merge below takes one rest symbol for each escape without a bounds check, so the two
        // counts must agree exactly.
        if (static_cast<uint32_t>(std::count(symbols.begin(), symbols.end(), kTernaryEscape)) != restCount)
            return kDamaged;
        rest.resize(restCount);
        if (!RestCoder(largest).Decode(restCode, restSize, rest.data(), restCount))
            return kDamaged;
        uint8_t const* next = rest.data();
        // A rest symbol of 2 is not taken for an escape again, since each position is visited
        // once.
        for (uint8_t& symbol : symbols)
            if (symbol == kTernaryEscape)
                symbol = *next++;
        return kOk;
    }

    // Only reads `buffer` until the checksum matches; the result grows in the thread's work
    // buffers, with `data` and `next` swapped after a step that writes to a second buffer. The
    // order mirrors Compress: last byte, words, text mapping, reversal, calls, then runs. Changing
    // the order on one side alone would break the round trip.
    int32_t ExpandCompressed(uint8_t* buffer, uint32_t length, uint32_t capacity, Error& error)
    {
        if (length < kCompressedHeader)
            return Fail(error, kDamaged);
        uint32_t const workSize = ReadLE32(buffer + kAtWorkSize);
        uint16_t const flags = ReadLE16(buffer + kAtFlags);
        uint32_t const filtered = ReadLE32(buffer + kAtSize);
        uint32_t const primary = ReadLE32(buffer + kAtPrimary);
        uint32_t const type = TypeOf(flags);
        uint32_t const mode = ModeOf(flags);
        // These sizes come from the block itself, so they are bounded before any buffer is sized
        // by them.
        if (workSize > kMaxWorkSize || filtered > workSize)
            return Fail(error, kTooLarge);
        // UndoBlockSort starts at the primary row and needs it below the length.
        if (filtered == 0 || primary >= filtered || type > kTypeX86 || mode > kModeChannels)
            return Fail(error, kDamaged);
        // Every stage below stays within the work size the block declares.
        uint32_t const limit = workSize;

        ExpandWork& work = ThreadExpandWork();
        // Declared before the first stage so that each later return, and a bad_alloc passing
        // through, still trims the buffers.
        TrimOnExit const trim(work);
        Bytes& symbols = work.symbols;
        if (Error const decoded = DecodeSymbols(buffer, length, filtered, symbols, work.rest); decoded != kOk)
            return Fail(error, decoded);
        UndoMoveToFront(symbols.data(), filtered);
        Bytes& data = work.data;
        data.resize(filtered);
        if (Error const restored = UndoBlockSort(symbols.data(), filtered, primary, data.data()); restored != kOk)
            return Fail(error, restored);
        Bytes& next = work.next;

        if (flags & kFlagLastByte) {
            if (data.size() < 2)
                return Fail(error, kDamaged);
            data.back() = static_cast<uint8_t>(data.back() + data[data.size() - 2]);
        }
        if (flags & kFlagWords) {
            if (Error const restored = RestoreWords(data.data(), static_cast<uint32_t>(data.size()), next, limit);
                restored != kOk)
                return Fail(error, restored);
            data.swap(next);
        }
        if (type == kTypeText) {
            UnmapText(data.data(), static_cast<uint32_t>(data.size()), next);
            data.swap(next);
        }
        if (type == kTypeFullAlphabet || type == kTypeX86)
            std::reverse(data.begin(), data.end());
        if (type == kTypeX86)
            RelativeCalls(data.data(), static_cast<uint32_t>(data.size()));
        // Compress writes mode 0 or kModeChannels; the difference modes 1 to 5 are only undone
        // here.
        if (mode >= 1 && mode <= 5)
            UndoDifferences(data.data(), static_cast<uint32_t>(data.size()), mode);
        if (flags & kFlagRuns) {
            if (Error const decoded = DecodeRuns(data.data(), static_cast<uint32_t>(data.size()), next, limit);
                decoded != kOk)
                return Fail(error, decoded);
            data.swap(next);
        }
        if (mode == kModeChannels) {
            next.resize(data.size());
            JoinChannels(data.data(), static_cast<uint32_t>(data.size()), next.data());
        }

        uint32_t const size = static_cast<uint32_t>(data.size());
        // The final size is known only now, since undoing words and runs can change it. It must be
        // bounded before the copy, which would otherwise run past `capacity`.
        if (size > kMaxBlockSize || size > capacity)
            return Fail(error, kTooLarge);
        // Has to come before the copy, which overwrites the header that holds the expected
        // checksum.
        if (Checksum(data.data(), size) != ReadLE32(buffer + kAtChecksum))
            return Fail(error, kDamaged);
        std::memcpy(buffer, data.data(), size);
        return static_cast<int32_t>(size);
    }

} // namespace

// Needs spare bytes behind the data, as the block can be longer than its input. The vectors inside
// throw when memory runs out; that is caught here and reported as kNoMemory, so callers see a code
// and not an exception.
int32_t CompressBlock(uint8_t* buffer, uint32_t length, Error& error)
{
    error = kOk;
    if (!buffer || length > kMaxBlockSize)
        return Fail(error, kTooLarge);
    try {
        return Compress(buffer, length, error);
    } catch (std::bad_alloc const&) {
        return Fail(error, kNoMemory);
    }
}

// Skips the analysis and the size limit and reports no error: the caller provides kStoredHeader
// spare bytes and a length that ExpandStored will accept.
int32_t StoreBlock(uint8_t* buffer, uint32_t length) { return WriteStored(buffer, length, Checksum(buffer, length)); }

// `length` is the size of the block, `capacity` the room in `buffer` for the expanded data, which
// replaces the block on success.
int32_t ExpandBlock(uint8_t* buffer, uint32_t length, uint32_t capacity, Error& error)
{
    error = kOk;
    if (!buffer)
        return Fail(error, kTooLarge);
    // The flags lie within the stored header, so this check must come before they are read.
    if (length < kStoredHeader)
        return Fail(error, kDamaged);
    try {
        if (ReadLE16(buffer + kAtFlags) & kFlagStored)
            return ExpandStored(buffer, length, capacity, error);
        return ExpandCompressed(buffer, length, capacity, error);
    } catch (std::bad_alloc const&) {
        return Fail(error, kNoMemory);
    }
}

} // namespace zzip
