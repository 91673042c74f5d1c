/*
 * Turns raw file bytes into numbers, money and texts and back, one field at a time. Integers are
 * put together by shifts, so neither the host's byte order nor the pointer's alignment matters.
 * Money is checked before its bytes become an object, and the text functions zero-fill whatever
 * room the text leaves.
 */
#include "db/record/bytefield.h"

#include <algorithm>
#include <cstring>

namespace db::field {

uint32_t GetU32(uint8_t const* at)
{
    // Each byte is widened before its shift: a plain uint8_t would become a signed int, which 0x80
    // << 24 does not fit. Bytes 2C 01 00 00 give 0x12C, or 300.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16
        | static_cast<uint32_t>(at[3]) << 24;
}

void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

double GetDouble(uint8_t const* at)
{
    // Starting at at[7] leaves at[0] as the lowest byte; memcpy then carries the bit pattern over
    // without an aliasing cast.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | at[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

namespace {
    constexpr size_t kMoneySize = 22;
    constexpr uint8_t kNegative = 156;
    static_assert(sizeof(xmoney) == kMoneySize);
}

xmoney GetMoney(uint8_t const* at)
{
    bool sound = (at[20] == 0 || at[20] == kNegative) && at[21] <= 1;
    for (size_t i = 0; i < 20 && sound; ++i)
        sound = at[i] <= 9;
    uint8_t bytes[kMoneySize] = {};
    if (sound)
        std::memcpy(bytes, at, kMoneySize);
    else
        bytes[21] = 1;
    // The stored form is the value's own byte layout (ten integer digits,
    // ten fraction digits, sign, invalid flag), checked above.
    xmoney value;
    std::memcpy(static_cast<void*>(&value), bytes, kMoneySize);
    return value;
}

void PutMoney(uint8_t* at, xmoney const& value) { std::memcpy(at, static_cast<void const*>(&value), kMoneySize); }

void GetText(uint8_t const* at, size_t width, char* out, size_t outWidth)
{
    if (outWidth == 0)
        return;
    size_t length = 0;
    // One byte of `out` is held back for the NUL, so an 81-byte field without one yields 80
    // characters.
    size_t const limit = std::min(width, outWidth - 1);
    while (length < limit && at[length] != 0)
        ++length;
    std::memcpy(out, at, length);
    std::memset(out + length, 0, outWidth - length);
}

void PutText(uint8_t* at, size_t width, char const* text, size_t textWidth)
{
    if (width == 0)
        return;
    size_t length = 0;
    // textWidth bounds the read when `text` has no NUL.
    size_t const limit = std::min(width - 1, textWidth);
    while (length < limit && text[length] != 0)
        ++length;
    std::memcpy(at, text, length);
    std::memset(at + length, 0, width - length);
}

} // namespace db::field
