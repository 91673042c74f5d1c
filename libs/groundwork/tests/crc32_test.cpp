/*
 * Checks a CRC-32 that takes the highest bit first, over buffers and files, against a slow bitwise
 * reference and a known check value. The fourth argument of xCalcCRC chooses the mode: 1 gives a
 * finished checksum whatever the variable held before, 0 continues from the raw value in it.
 * Pseudo-random data from fixed seeds makes failures repeatable.
 */
#include "groundwork/checksum/crc32.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One bit at a time, straight from the definition.
uint32_t Reference(unsigned char const* data, size_t length, uint32_t crc, uint32_t polynomial = 0x04C11DB7u)
{
    for (size_t i = 0; i < length; ++i) {
        // The byte enters at the top because the register shifts left; a set top bit is shifted
        // out and replaced by xoring in the polynomial.
        crc ^= uint32_t { data[i] } << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ polynomial : crc << 1;
    }
    return crc;
}

std::vector<unsigned char> Noise(size_t length, uint32_t seed)
{
    std::vector<unsigned char> bytes(length);
    for (auto& b : bytes) {
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return bytes;
}

} // namespace

TEST(Crc32, CheckValueWholeAndInPieces)
{
    auto const* digits = reinterpret_cast<unsigned char const*>("123456789");
    uint32_t crc = 0;
    EXPECT_EQ(xCalcCRC(digits, 9, crc, 1, 0x04C11DB7u), 1);
    EXPECT_EQ(crc, 0xFC891918u); // CRC-32/BZIP2 check value
    // In pieces the caller does what mode 1 does itself: start from all ones, carry the raw value
    // across the calls, and invert once at the end.
    crc = 0xFFFFFFFFu;
    xCalcCRC(digits, 4, crc, 0, 0x04C11DB7u);
    xCalcCRC(digits + 4, 5, crc, 0, 0x04C11DB7u);
    EXPECT_EQ(~crc, 0xFC891918u);

    ox::log::CaptureSink sink;
    crc = 7;
    // A missing buffer is logged yet still returns 1, and the checksum keeps its value.
    EXPECT_EQ(xCalcCRC(nullptr, 3, crc, 1), 1);
    EXPECT_EQ(crc, 7u);
    EXPECT_TRUE(sink.Contains("xCalcCRC: No buffer"));
}

TEST(Crc32, EveryLengthAndAlignmentAgreesWithTheBitwiseDefinition)
{
    auto const data = Noise(1200, 99);
    for (size_t offset = 0; offset < 4; ++offset) {
        // Lengths 0 to 299 one by one, then steps of 97, at four start offsets, to reach the odd
        // bytes before and after any wider steps.
        for (size_t length = 0; length + offset <= data.size(); length += (length < 300 ? 1 : 97)) {
            uint32_t crc = 0x12345678u;
            xCalcCRC(data.data() + offset, static_cast<uint32_t>(length), crc, 0);
            ASSERT_EQ(crc, Reference(data.data() + offset, length, 0x12345678u)) << offset << "+" << length;
        }
    }
}

TEST(Crc32, OtherPolynomialsUseTheirOwnTable)
{
    auto const data = Noise(100, 5);
    uint32_t crc = 0;
    xCalcCRC(data.data(), 100, crc, 1, 0x1EDC6F41u);
    EXPECT_EQ(crc, ~Reference(data.data(), 100, 0xFFFFFFFFu, 0x1EDC6F41u));
    // Going back to the default polynomial must not pick up the table of the one before. `crc`
    // still holds the last result, which mode 1 ignores.
    xCalcCRC(data.data(), 100, crc, 1);
    EXPECT_EQ(crc, ~Reference(data.data(), 100, 0xFFFFFFFFu));
}

using Crc32File = TempFolder;

TEST_F(Crc32File, FileCrcAgreesWithTheBufferCrc)
{
    auto const data = Noise(100u * 1000u * 1000u, 7);
    {
        // The inner scope closes the file, so its 100,000,000 bytes are written out before it is
        // read back.
        std::ofstream out(At("big.bin"), std::ios::binary);
        out.write(reinterpret_cast<char const*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    uint32_t fromFile = 0;
    ASSERT_EQ(xCalcFileCrc(At("big.bin").c_str(), fromFile, 0), 1);
    uint32_t fromBuffer = 0;
    xCalcCRC(data.data(), static_cast<uint32_t>(data.size()), fromBuffer, 1);
    EXPECT_EQ(fromFile, fromBuffer);

    Put(At("empty.bin"), "");
    uint32_t crc = 5;
    EXPECT_EQ(xCalcFileCrc(At("empty.bin").c_str(), crc), 1);
    // With no bytes the starting value of all ones is just inverted, giving 0 and replacing the
    // old 5.
    EXPECT_EQ(crc, 0u);
    ox::log::CaptureSink sink;
    EXPECT_EQ(xCalcFileCrc(At("missing.bin").c_str(), crc), 0);
    EXPECT_TRUE(sink.Contains("xCalcFileCrc: Failed to open file (" + At("missing.bin") + ")."));
}
