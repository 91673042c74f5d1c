/*
 * Shortens long runs of one byte and restores them. Both directions keep the same previous byte
 * and count, so the decoder reaches kRunTrigger at the very byte where the encoder did and knows
 * that a repeat count follows. A change to the trigger, the starting state or the resets has to be
 * made on both sides.
 */
#include "groundwork/compress/zzipruns.h"

#include <algorithm>

namespace zzip {
namespace {

    constexpr uint32_t kRunTrigger = 7;

} // namespace

void EncodeRuns(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(length + length / 8 + 16);
    uint8_t previous = 0;
    uint32_t count = 0;
    uint32_t i = 0;
    while (i < length) {
        uint8_t const byte = in[i++];
        out.push_back(byte);
        if (byte == previous) {
            ++count;
        } else {
            count = 0;
            previous = byte;
        }
        if (count < kRunTrigger)
            continue;
        uint32_t repeats = 0;
        while (i < length && in[i] == byte) {
            ++repeats;
            ++i;
        }
        // Five repeats of c (binary 101) become c + 1, c, c + 1; no repeats give no digits. The
        // sums wrap within a byte, so a run of 255 uses 0 as its digit for a 1.
        for (; repeats > 0; repeats >>= 1)
            out.push_back(static_cast<uint8_t>(byte + (repeats & 1u)));
        if (i == length || in[i] == static_cast<uint8_t>(byte + 1) || in[i] == static_cast<uint8_t>(byte + 2))
            out.push_back(static_cast<uint8_t>(byte + 2));
        count = 0;
    }
}

Error DecodeRuns(uint8_t const* in, uint32_t length, std::vector<uint8_t>& out, uint32_t limit)
{
    out.clear();
    out.reserve(std::min<uint32_t>(limit, length * 2 + 16));
    uint8_t previous = 0;
    uint32_t count = 0;
    uint32_t i = 0;
    while (i < length) {
        uint8_t const byte = in[i++];
        if (out.size() >= limit)
            return kTooLarge;
        out.push_back(byte);
        if (byte == previous) {
            ++count;
        } else {
            count = 0;
            previous = byte;
        }
        if (count < kRunTrigger)
            continue;
        uint64_t repeats = 0;
        uint32_t bit = 0;
        while (i < length && (in[i] == byte || in[i] == static_cast<uint8_t>(byte + 1))) {
            // The encoder counts in 32 bits, so its counts have at most 32 digits.
            if (bit >= 32)
                return kTooLarge;
            repeats |= static_cast<uint64_t>((in[i] - byte) & 1u) << bit;
            ++bit;
            ++i;
        }
        if (i < length && in[i] == static_cast<uint8_t>(byte + 2))
            ++i;
        // The size never exceeds the limit here, so the subtraction cannot wrap.
        if (repeats > limit - out.size())
            return kTooLarge;
        out.insert(out.end(), static_cast<size_t>(repeats), byte);
        count = 0;
    }
    return kOk;
}

} // namespace zzip
