#pragma once

#include <cstdint>

enum BYTESWAPPINGENUM {
    BYTESWAPPING_BIGENDIAN = 1,
    BYTESWAPPING_LITTLEENDIAN = 2,
};

// 2 on a machine that stores the low byte first, 1 otherwise.
BYTESWAPPINGENUM GetByteSwapping();

// Convert between the machine's byte order and big-endian order: the value
// with its bytes reversed on a little-endian machine, unchanged otherwise.
uint32_t ByteSwap(uint32_t value);
int32_t ByteSwap(int32_t value);
uint16_t ByteSwap(uint16_t value);
float ByteSwap(float value);
double ByteSwap(double value);

// Reverses the `size` bytes at `value` in place.
void ReverseBytes(void* value, unsigned size);
