#include "groundwork/compress/zzipformat.h"

#include <array>
#include <bit>

static_assert(std::endian::native == std::endian::little, "block headers are read as native words");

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
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFFu];
    return crc;
}

} // namespace zzip
