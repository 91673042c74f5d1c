#pragma once

#include "groundwork/money/xmoney.h"
#include "groundwork/value/bitstream.h"

#include <cstdint>

// Packs arrays of amounts into a bit stream as fixed-point integers with
// `fractionBits` binary decimals. Equal neighbours form runs; the integer
// width grows as larger amounts come, and each change of width is announced
// in the stream. Negative amounts and amounts that need 32 bits or more after
// scaling cannot be packed.
//
// Stream tokens: 110 + 5 bits: integer bits; 111 + 5 bits: fraction bits;
// 10 + value: one amount; 0 + 5 bits (length - 2) + value: a run of 2 to 33.
class CMoneyPacker : public CBitStream {
public:
    // `buffer` stays the caller's and must outlive the packer's writing.
    // Widths that do not fit the stream (negative, above 31 each, or more
    // than 32 together) fall back to 1 integer and 0 fraction bits.
    CMoneyPacker(uint8_t* buffer, int32_t capacity, int32_t integerBits, int32_t fractionBits);
    CMoneyPacker(CMoneyPacker const&) = delete;
    CMoneyPacker& operator=(CMoneyPacker const&) = delete;

    void Reset(uint8_t* buffer, int32_t capacity, int32_t integerBits, int32_t fractionBits);
    // 1 when every amount was taken (also for a count below 1); 0 when an
    // amount cannot be packed or the buffer is full. May be called again to
    // append more amounts.
    int Pack(xmoney const* values, int32_t count);
    // Writes what is pending and pads the last byte with zero bits; returns
    // the bytes written, or -1 when they did not fit or packing failed.
    int32_t Terminate();

private:
    bool WriteRun(bool last = false);

    int32_t m_capacity { 0 };
    int32_t m_integerBits { 1 };
    int32_t m_fractionBits { 0 };
    int32_t m_totalBits { 1 };
    uint32_t m_largest { 1 };
    int32_t m_announcedIntegerBits { 1 };
    int32_t m_announcedFractionBits { 0 };
    int32_t m_runLength { 0 };
    uint32_t m_runValue { 0 };
    bool m_failed { false };
};

// Decodes the amounts that CMoneyPacker wrote; stores at most `maxCount` and
// returns how many, or -1 for data that runs out inside an amount or
// announces more than 32 bits. The zero bits that pad the last byte end the
// data.
int32_t UnpackMoney(uint8_t const* data, int32_t size, xmoney* values, int32_t maxCount);
