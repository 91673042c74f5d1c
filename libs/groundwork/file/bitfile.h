#pragma once

#include "groundwork/file/file.h"

// Reads and writes a file bit by bit, most significant bit of each byte
// first. Reading past the end gives 0 bits (IsEndOfFile tells it).
class CBitFile : public CFile {
public:
    CBitFile() = default;
    ~CBitFile() override = default;

    bool Open(char const* name, int32_t flags) override;

    int16_t ReadBit();
    // The next `count` bits (at most 16), the first read the most significant;
    // 0 for a count below 1.
    int16_t ReadBits(int16_t count);
    int32_t WriteBit(unsigned char bit);
    // Writes bits count - 1 down to 0 of `value`.
    int32_t WriteBits(uint32_t value, unsigned char count);
    // Writes pending bits as one byte, padded with 0 bits below them.
    int32_t FlushBits();
    // Drops pending bits.
    void FlushBitbuf();

private:
    uint8_t m_bits { 0 };
    uint8_t m_count { 0 };
};
