/*
 * Checks the run-length packer bit by bit, through round trips and on input it must refuse. Init
 * sets the symbol width and the number of fractional bits, and has to come before packing. The
 * same object then packs and unpacks bytes, doubles or xmoney amounts. Byte calls return a size or
 * count, or -1 on failure.
 */
#include "groundwork/compress/rle.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/money/xmoney.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

Bytes Pack(CRle& rle, Bytes const& symbols, int32_t count)
{
    Bytes out(64);
    int32_t const size = rle.Pack(symbols.data(), out.data(), count, static_cast<uint32_t>(out.size()));
    EXPECT_GE(size, 0);
    out.resize(size < 0 ? 0 : static_cast<size_t>(size));
    return out;
}

} // namespace

TEST(Rle, TokensOfTheKnownExamples)
{
    CRle rle;
    rle.Init(8, 0);
    // A run of four sevens (1, 0011, 00000111), a single nine (0, 00001001), flushed.
    Bytes const packed = Pack(rle, { 7, 7, 7, 7, 9 }, 5);
    // The run takes 1 + 4 + 8 = 13 bits and the single 1 + 8 = 9. These 22 bits are padded with
    // two zeros to three bytes: 10011000 00111000 00100100. The length field holds the run length
    // less one.
    EXPECT_EQ(packed, (Bytes { 0x98, 0x38, 0x24 }));
    Bytes out(5);
    EXPECT_EQ(rle.Unpack(packed.data(), out.data(), 3, 5), 5);
    EXPECT_EQ(out, (Bytes { 7, 7, 7, 7, 9 }));

    // Seventeen equal symbols: a run of 16 (length field 15) and a single.
    Bytes const seventeen = Pack(rle, Bytes(17, 0xAB), 17);
    EXPECT_EQ(seventeen, (Bytes { 0xFD, 0x5A, 0xAC }));
    Bytes back(17);
    EXPECT_EQ(rle.Unpack(seventeen.data(), back.data(), 3, 17), 17);
    EXPECT_EQ(back, Bytes(17, 0xAB));
}

TEST(Rle, FixedPointFormsRoundTrip)
{
    CRle rle;
    rle.Init(12, 0);
    // 4095 is the largest value that fits in 12 bits.
    std::vector<double> const integers = { 0, 1, 1, 1, 4095, 17, 17, 3 };
    Bytes packed(64);
    int32_t const size = rle.PackDoubles(integers.data(), packed.data(), 8, 64);
    ASSERT_GT(size, 0);
    std::vector<double> doubles(8);
    EXPECT_EQ(rle.UnpackDoubles(doubles.data(), packed.data(), size, 8), 1);
    EXPECT_EQ(doubles, integers);
    // Eight values were packed, so asking for nine fails. These forms return 1 or 0, not a count.
    EXPECT_EQ(rle.UnpackDoubles(doubles.data(), packed.data(), size, 9), 0);

    // With four fractional bits the step is 1/16: 0.0625 is stored as 1, 12.5 as 200 and 1000 as
    // 16000, well within 20 bits.
    rle.Init(20, 4);
    std::vector<xmoney> const amounts = { xmoney("12.5"), xmoney("12.5"), xmoney("0.0625"), xmoney(1000) };
    int32_t const moneySize = rle.PackMoneys(amounts.data(), packed.data(), 4, 64);
    ASSERT_GT(moneySize, 0);
    std::vector<xmoney> restored(4);
    EXPECT_EQ(rle.UnpackMoneys(restored.data(), packed.data(), moneySize, 4), 1);
    EXPECT_EQ(restored, amounts);
}

TEST(Rle, DamagedOrOversizedDataFails)
{
    ox::log::CaptureSink sink;
    CRle rle;
    rle.Init(8, 0);
    Bytes out(4);
    Bytes const longRun = { 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(rle.Unpack(longRun.data(), out.data(), 3, 4), -1); // a run of 16 into four bytes
    // 0x98 is 1, 0011, 000: a run of four with only three of its eight symbol bits.
    Bytes const cut = { 0x98 };
    EXPECT_EQ(rle.Unpack(cut.data(), out.data(), 1, 4), -1); // a token cut short
    EXPECT_EQ(rle.Pack(longRun.data(), out.data(), 3, 0), -1);
    // Without Init there is no symbol width, so packing must fail.
    CRle unusable;
    EXPECT_EQ(unusable.Pack(longRun.data(), out.data(), 3, 4), -1);
    EXPECT_TRUE(sink.Contains("CRle::Unpack:"));
}
