#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>
#include <string>

class CFile;
class CBitFile;

// The small-window compressor of ".zpk" archives, packed module files and the
// optional compression of application-server messages: binary-tree LZSS with a
// 4096-byte window, 12-bit positions and lengths of 2 to 17. The stream format
// is fixed by the files and peers that use it.
//
// Without a reset between calls the window and tree carry over, so a sequence
// of messages compressed on one object must be expanded in the same order on
// one object that started from the same state. Copying an object copies that
// whole state (a connection keeps snapshots this way).
class LZSS {
public:
    using ProgressCallback = void (*)(uint32_t done, uint32_t total, bool first);

    static constexpr uint32_t kWindowSize = 4096;
    static constexpr uint32_t kMaxMatch = 17;

    LZSS();

    // Clears the bit state, the pointers and the output count; a full reset
    // also empties the window and the tree and starts at position 1.
    void Reset(bool full);

    // Compresses `length` bytes into `out`; afterwards `length` holds the
    // compressed size even when it exceeds `capacity`. A capacity of 0 only
    // counts. False for bad arguments or when the output did not fit.
    bool CompressBuf(uint8_t const* in, uint32_t& length, uint8_t* out, uint32_t capacity, bool reset);

    // As above into a cleared `xAllocMem` block of `capacity` bytes, returned
    // whether or not the data fitted (compare `length` with the capacity); null
    // for bad arguments, for a failed allocation and when only counting.
    uint8_t* CompressBuf(uint8_t const* in, uint32_t& length, uint32_t capacity, bool reset);

    // Compresses into an `xAllocMem` block of exactly the compressed size,
    // which `length` then holds; null for an empty input.
    uint8_t* CompressBuffer(uint8_t const* in, uint32_t& length);

    // Expands one stream of at most `inLength` bytes up to its end marker.
    // On entry `length` is the output capacity (0: count only, `out` may be
    // null); afterwards it holds the expanded size. False for bad arguments,
    // when the output did not fit (the first `length` bytes are stored), and
    // when the input ends before the end marker.
    bool ExpandBuffer(uint8_t const* in, uint32_t inLength, uint8_t* out, uint32_t& length, bool reset);

    // Whole files, the output's folders made as needed: false for an empty
    // name or a file that does not open; true once both are open.
    bool Compress(std::string const& inName, std::string const& outName);
    bool Expand(std::string const& inName, std::string const& outName);
    // The file forms on open files. Expansion reads 0 bits past the end of a
    // cut or damaged file, which form an end marker.
    bool CompressFile(CFile const& in, CBitFile& out);
    bool ExpandFile(CBitFile& in, CFile& out);

    // Progress of the file forms, at most every `intervalMs` milliseconds.
    void SetCallback(ProgressCallback callback, uint32_t intervalMs);

private:
    static constexpr uint16_t kNone = 0;
    static constexpr uint32_t kMask = kWindowSize - 1;
    static constexpr uint32_t kHashSize = 4096;

    // `onToken` runs after every literal or match has been written and its
    // bytes replaced in the window.
    template<typename Source, typename Sink, typename OnToken>
    void CompressStream(Source& source, Sink& sink, OnToken onToken);

    // Calls the progress callback when forced or when the interval has passed.
    void Progress(uint32_t done, uint32_t total, bool first, bool forced);

    // Adds the string at `position` to the match index; position 0 never
    // enters it, since a match at 0 would read as the end marker.
    void Insert(uint16_t position);
    // The longest earlier string equal to the one at the current position,
    // at most `limit` bytes, into m_matchLength and m_matchPosition.
    void FindMatch(uint32_t limit);

    void Store(uint32_t position, uint8_t byte)
    {
        m_window[position] = byte;
        if (position < kMaxMatch)
            m_window[kWindowSize + position] = byte;
    }

    // The window, with its first 17 bytes repeated behind its end so that a
    // string starting anywhere can be compared without wrapping.
    uint8_t m_window[kWindowSize + kMaxMatch];
    uint16_t m_position;
    // Hash chains over the first two bytes of each string: the latest
    // position per hash and, per position, the one before it.
    uint16_t m_head[kHashSize];
    uint16_t m_previous[kWindowSize];
    uint8_t m_bitBuffer;
    uint8_t m_bitCount;
    uint32_t m_outputCount;
    uint32_t m_outputCapacity;
    bool m_countOnly;
    ProgressCallback m_callback { nullptr };
    uint32_t m_callbackInterval { 0 };
    Tick m_lastCallback;
    uint32_t m_matchLength { 0 };
    uint16_t m_matchPosition { 0 };
};
