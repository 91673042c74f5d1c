/*
 * Length-preserving transforms on a block: a channel split with differences, the undoing of byte
 * or 16-bit differences, and the rewriting of x86 call operands. The channel pair works through
 * the caller's scratch buffer, the rest directly in the data. Both difference inverses add to
 * bytes already restored, so they must run front to back.
 */
#include "groundwork/compress/zzipfilters.h"

#include "groundwork/compress/zzipformat.h"

#include <cstring>

namespace zzip {
namespace {

    constexpr uint32_t kChannelStart = 0x910;
    constexpr uint32_t kChannels = 13;
    constexpr uint32_t kCallOpcode = 0xE8;

} // namespace

bool HasChannelHeader(uint8_t const* data, uint32_t length)
{
    return length >= kChannelStart && ReadLE32(data + 0x28) == 0x09A00000u && ReadLE32(data + 0x50) == 0x03A00505u;
}

void SplitChannels(uint8_t* data, uint32_t length, uint8_t* scratch)
{
    if (length <= kChannelStart)
        return;
    uint32_t at = 0;
    // Output is grouped by channel, so writing it straight into the data would destroy bytes still
    // to be read. With 30 bytes past the start, channels 0 to 3 yield three each and the others
    // two.
    for (uint32_t channel = 0; channel < kChannels; ++channel)
        for (uint32_t p = kChannelStart + channel; p < length; p += kChannels)
            scratch[at++] = static_cast<uint8_t>(data[p] - data[p - kChannels]);
    std::memcpy(data + kChannelStart, scratch, at);
}

void JoinChannels(uint8_t* data, uint32_t length, uint8_t* scratch)
{
    if (length <= kChannelStart)
        return;
    std::memcpy(scratch, data, length);
    uint32_t at = kChannelStart;
    for (uint32_t channel = 0; channel < kChannels; ++channel)
        for (uint32_t p = kChannelStart + channel; p < length; p += kChannels)
            data[p] = static_cast<uint8_t>(data[p - kChannels] + scratch[at++]);
}

void UndoDifferences(uint8_t* data, uint32_t length, uint32_t mode)
{
    // Mode 5 reaches back furthest, 4 bytes, so starting here never reads before the data.
    constexpr uint32_t kKept = 4;
    if (mode >= 1 && mode <= 3) {
        uint32_t const distance = mode;
        for (uint32_t p = kKept; p < length; ++p)
            data[p] = static_cast<uint8_t>(data[p] + data[p - distance]);
        return;
    }
    if (mode == 4 || mode == 5) {
        uint32_t const distance = 2 * (mode - 3);
        // A sample cut by the end only keeps its low byte, which no carry reaches.
        for (uint32_t p = kKept; p < length; p += 2) {
            uint32_t const earlier = data[p - distance] | (uint32_t { data[p - distance + 1] } << 8);
            uint32_t const high = p + 1 < length ? data[p + 1] : 0;
            uint32_t const sample = (data[p] | (high << 8)) + earlier;
            data[p] = static_cast<uint8_t>(sample);
            if (p + 1 < length)
                data[p + 1] = static_cast<uint8_t>(sample >> 8);
        }
    }
}

void AbsoluteCalls(uint8_t* data, uint32_t length)
{
    for (uint32_t p = 0; p + 6 < length; ++p) {
        if (data[p] != kCallOpcode)
            continue;
        // The opcode's own position is added modulo 2^32: 0xE8 at 0x100 with operand 0x20 gets
        // 0x120.
        WriteLE32(data + p + 1, ReadLE32(data + p + 1) + p);
        // An 0xE8 inside the operand must not count as an opcode; RelativeCalls skips alike and so
        // finds the same calls.
        p += 4;
    }
}

void RelativeCalls(uint8_t* data, uint32_t length)
{
    for (uint32_t p = 0; p + 6 < length; ++p) {
        if (data[p] != kCallOpcode)
            continue;
        WriteLE32(data + p + 1, ReadLE32(data + p + 1) - p);
        p += 4;
    }
}

} // namespace zzip
