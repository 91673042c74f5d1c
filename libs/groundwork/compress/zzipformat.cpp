#include "groundwork/compress/zzipformat.h"

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the checksum combines native words");

namespace zzip {
namespace {

    // The update only ever shifts the low byte's difference to the top, so the
    // table is i << 24 and the loop is a plain table CRC.
    constexpr std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> table {};
        for (uint32_t i = 0; i < 256; ++i)
            table[i] = i << 24;
        return table;
    }();

} // namespace

uint32_t Checksum(uint8_t const* data, uint32_t length)
{
    // Each step turns the value a byte to the right and puts the next byte
    // into the top; four steps turn it all the way round with the four bytes
    // in place, so whole words are simply combined by exclusive or.
    uint64_t words = 0;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        words ^= word;
    }
    uint32_t crc = 0xFFFFFFFFu ^ static_cast<uint32_t>(words) ^ static_cast<uint32_t>(words >> 32);
    for (; i < length; ++i)
        crc = (crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFFu];
    return crc;
}

} // namespace zzip
