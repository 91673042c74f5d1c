/*
 * Converts numbers between machine order and big-endian order by reversing their bytes; one
 * template serves all the ByteSwap overloads.
 */
#include "groundwork/file/byteorder.h"

#include <algorithm>
#include <bit>
#include <cstring>

BYTESWAPPINGENUM GetByteSwapping()
{
    return std::endian::native == std::endian::little ? BYTESWAPPING_LITTLEENDIAN : BYTESWAPPING_BIGENDIAN;
}

void ReverseBytes(void* value, unsigned size)
{
    auto* bytes = static_cast<unsigned char*>(value);
    std::reverse(bytes, bytes + size);
}

namespace {

template<typename T> T Swapped(T value)
{
    // On a little-endian machine 0x11223344 becomes 0x44332211; a second call restores it, so the
    // same function converts both ways.
    if (GetByteSwapping() == BYTESWAPPING_LITTLEENDIAN)
        ReverseBytes(&value, sizeof value);
    return value;
}

} // namespace

uint32_t ByteSwap(uint32_t value) { return Swapped(value); }

int32_t ByteSwap(int32_t value) { return Swapped(value); }

uint16_t ByteSwap(uint16_t value) { return Swapped(value); }

float ByteSwap(float value) { return Swapped(value); }

double ByteSwap(double value) { return Swapped(value); }
