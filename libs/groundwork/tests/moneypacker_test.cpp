/*
 * Checks the bit stream and the money format built on it, from single bits up to random round
 * trips. The packer turns amounts into whole units of its fraction width and writes them as single
 * values or runs, announcing wider fields when they are needed. Pack may be called several times,
 * and Terminate then closes the data and returns its byte length, or -1 after a failure.
 * UnpackMoney reads those bytes back and must tell real amounts from the zero bits that fill the
 * last byte.
 */
#include "groundwork/money/moneypacker.h"
#include "groundwork/value/bitstream.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns a readable bit pattern into bytes: spaces are dropped, and zeros are added on the right up
// to a whole byte, as the packer pads its own output.
std::vector<uint8_t> BytesOf(std::string bits)
{
    std::erase(bits, ' ');
    while (bits.size() % 8 != 0)
        bits += '0';
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < bits.size(); i += 8)
        bytes.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    return bytes;
}

TEST(CBitStream, WritesAndReadsMostSignificantFirst)
{
    uint8_t buffer[4] {};
    CBitStream out;
    out.InitStream(buffer, sizeof(buffer));
    // 5 in three bits is 101, which the flush pads to 1010 0000, or 0xA0.
    out.WriteBits(5, 3);
    out.FlushBits();
    EXPECT_EQ(buffer[0], 0xA0);
    EXPECT_EQ(out.GetLen(), 1u);
    out.FlushBits(); // the partial byte is kept and stored again
    EXPECT_EQ(buffer[1], 0xA0);
    // A width of zero writes nothing, whatever the value, so the length stays at two bytes.
    out.WriteBits(0xFFFF, 0);
    EXPECT_EQ(out.GetLen(), 2u);

    uint8_t const data[] = { 0xA0, 0x5C };
    CBitStream in;
    in.InitStream(data, sizeof(data));
    EXPECT_EQ(in.ReadBits(4), 10u);
    EXPECT_EQ(in.ReadBits(0), 0u);
    // The rest of the first byte is 0000 and the second is 0x5C, so twelve bits across the byte
    // edge give 0x05C.
    EXPECT_EQ(in.ReadBits(12), 0x05Cu);
    EXPECT_FALSE(in.Failed());
}

TEST(CBitStream, EveryByteIsBoundedAndRunningOutSticks)
{
    uint8_t buffer[3] = { 0, 0, 0x77 };
    CBitStream out;
    // The stream is told of two of the three bytes; the 0x77 behind them shows whether a write
    // went too far.
    out.InitStream(buffer, 2);
    out.WriteBits(0xFFFFFF, 24);
    EXPECT_TRUE(out.Failed());
    EXPECT_EQ(buffer[2], 0x77);
    EXPECT_EQ(out.GetLen(), 2u);
    out.WriteBits(1, 1);
    EXPECT_TRUE(out.Failed());
    // FlushBitbuf clears the failure, which further writes do not.
    out.FlushBitbuf();
    EXPECT_FALSE(out.Failed());

    uint8_t const data[] = { 0xFF };
    CBitStream in;
    in.InitStream(data, 1);
    // Nine bits are asked of eight. The data is all ones, so a result of 0 cannot be a partly read
    // value, and the next read also gives 0 because the failure stays.
    EXPECT_EQ(in.ReadBits(9), 0u);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.ReadBits(1), 0u);

    CBitStream unattached;
    unattached.WriteBits(1, 8);
    EXPECT_TRUE(unattached.Failed());
    EXPECT_EQ(unattached.ReadBits(3), 0u);
}

TEST(CMoneyPacker, PacksTheBitExactExampleAndUnpacksIt)
{
    xmoney const amounts[] = { xmoney("0.5"), xmoney("0.5"), xmoney("0.5"), xmoney(2) };
    uint8_t buffer[16] {};
    CMoneyPacker packer(buffer, sizeof(buffer), 4, 1);
    EXPECT_EQ(packer.Pack(amounts, 4), 1);
    EXPECT_EQ(packer.Terminate(), 5);
    // With one fraction bit 0.5 is stored as 1 and 2 as 4. 110 00100 announces four integer bits
    // and 111 00001 one fraction bit. Then 0 00001 00001 is a run of the value 1 whose count is
    // stored less two, so 1 means three, and 10 00100 is the single value 4. That makes 34 bits,
    // hence five bytes with six bits of padding.
    std::vector<uint8_t> const expected = BytesOf("110 00100 111 00001 0 00001 00001 10 00100");
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), expected);

    // With room for four the full array ends the reading; with room for ten the reader has to stop
    // at the padding by itself.
    for (int32_t maxCount : { 4, 10 }) {
        xmoney values[10];
        EXPECT_EQ(UnpackMoney(buffer, 5, values, maxCount), 4) << maxCount;
        EXPECT_EQ(values[0], xmoney("0.5"));
        EXPECT_EQ(values[2], xmoney("0.5"));
        EXPECT_EQ(values[3], 2);
    }
}

TEST(CMoneyPacker, RoundTripsRunsGrowthAndTheLastByte)
{
    std::vector<xmoney> amounts;
    for (int i = 0; i < 40; ++i)
        amounts.emplace_back(7); // a run of 33 is written at once, then 7 more
    amounts.emplace_back(100000); // the integer width grows
    amounts.emplace_back("0.25");
    amounts.emplace_back(0);
    amounts.emplace_back(1);

    uint8_t buffer[64] {};
    CMoneyPacker packer(buffer, sizeof(buffer), 3, 2);
    // The first call ends in the middle of the 40 equal amounts, so the result must not depend on
    // how the amounts are split over calls.
    EXPECT_EQ(packer.Pack(amounts.data(), 20), 1);
    EXPECT_EQ(packer.Pack(amounts.data() + 20, static_cast<int32_t>(amounts.size()) - 20), 1);
    EXPECT_EQ(packer.Pack(nullptr, 0), 1);
    int32_t const length = packer.Terminate();
    ASSERT_GT(length, 0);

    std::vector<xmoney> back(amounts.size() + 5);
    EXPECT_EQ(UnpackMoney(buffer, length, back.data(), static_cast<int32_t>(back.size())),
        static_cast<int32_t>(amounts.size()));
    for (size_t i = 0; i < amounts.size(); ++i)
        EXPECT_EQ(back[i], amounts[i]) << i;
    // Room for three ends inside the first run; the reader fills what fits and reports that count
    // instead of failing.
    EXPECT_EQ(UnpackMoney(buffer, length, back.data(), 3), 3);

    // Two tokens in one last byte: both are read before the padding stops it.
    uint8_t small[4] {};
    CMoneyPacker two(small, sizeof(small), 1, 0);
    xmoney const bits[] = { xmoney(0), xmoney(1) };
    // At one bit the amounts are 10 0 and 10 1, six bits in all, which leaves two bits of padding.
    EXPECT_EQ(two.Pack(bits, 2), 1);
    EXPECT_EQ(two.Terminate(), 1);
    xmoney got[8];
    EXPECT_EQ(UnpackMoney(small, 1, got, 8), 2);
    EXPECT_EQ(got[1], 1);
}

TEST(CMoneyPacker, PaddingIsNeverReadAsAmounts)
{
    // At one bit a run of two zeros is seven zero bits, exactly what pads a
    // byte after one used bit: 0, 1, 0 must give three amounts, not five.
    uint8_t buffer[4] {};
    CMoneyPacker packer(buffer, sizeof(buffer), 1, 0);
    // Three single amounts of three bits take nine bits, so seven zero bits fill up the second
    // byte.
    xmoney const three[] = { xmoney(0), xmoney(1), xmoney(0) };
    EXPECT_EQ(packer.Pack(three, 3), 1);
    int32_t const length = packer.Terminate();
    xmoney got[16];
    EXPECT_EQ(UnpackMoney(buffer, length, got, 16), 3);

    // Every width, arrays rich in zeros and short runs, read with room to
    // spare: exactly the amounts packed come back, also a run of two zeros
    // that would end on the last byte's edge.
    std::mt19937 random(5);
    for (int32_t width = 1; width <= 32; ++width) {
        for (int round = 0; round < 200; ++round) {
            // The fraction gets 0 to 10 bits and stays below the width, so at least one integer
            // bit is left.
            int32_t const fractionBits = static_cast<int32_t>(random() % static_cast<uint32_t>(std::min(width, 11)));
            int32_t const integerBits = width - fractionBits;
            // The five-bit announcement holds at most 31, so 32 integer bits are left out.
            if (integerBits > 31)
                continue;
            // Needs 64 bits, because at width 32 the limit is 4294967296.
            uint64_t const limit = uint64_t { 1 } << width;
            std::vector<xmoney> amounts(random() % 24);
            for (auto& amount : amounts) {
                uint32_t const kind = random() % 4;
                // Half of the amounts are zero and a quarter are one, which makes short runs and
                // zero bits near the end likely.
                uint64_t const raw = kind < 2 ? 0 : kind == 2 ? 1 % limit : random() % limit;
                // The raw number counts units of the smallest fraction: raw 5 with two fraction
                // bits is 1.25.
                amount = xmoney(static_cast<int64_t>(raw))
                    .ConvertDoubleThenDivide(xmoney(int64_t { 1 } << fractionBits));
            }
            std::vector<uint8_t> bytes(256);
            CMoneyPacker writer(bytes.data(), static_cast<int32_t>(bytes.size()), integerBits, fractionBits);
            ASSERT_EQ(writer.Pack(amounts.data(), static_cast<int32_t>(amounts.size())), 1);
            int32_t const size = writer.Terminate();
            ASSERT_GE(size, 0);
            // The 40 spare places let amounts wrongly read from padding show up as a count that is
            // too high.
            std::vector<xmoney> back(amounts.size() + 40);
            ASSERT_EQ(UnpackMoney(bytes.data(), size, back.data(), static_cast<int32_t>(back.size())),
                static_cast<int32_t>(amounts.size()))
                << "width " << width << " round " << round;
            for (size_t i = 0; i < amounts.size(); ++i)
                EXPECT_EQ(back[i], amounts[i]) << "width " << width << " at " << i;
        }
    }
}

TEST(CMoneyPacker, RefusesWhatItCannotStore)
{
    uint8_t buffer[8] {};
    xmoney const negative[] = { xmoney(-1) };
    CMoneyPacker packer(buffer, sizeof(buffer), 4, 0);
    EXPECT_EQ(packer.Pack(negative, 1), 0);
    // A refused amount spoils the whole output: Terminate reports the failure too.
    EXPECT_EQ(packer.Terminate(), -1);

    // 3000000000 needs 32 integer bits, one more than can be announced. Pack still returns 1 here
    // and only Terminate reports the failure, so a caller has to check both.
    xmoney const tooWide[] = { xmoney(int64_t { 3000000000 }) };
    packer.Reset(buffer, sizeof(buffer), 4, 0);
    EXPECT_EQ(packer.Pack(tooWide, 1), 1);
    EXPECT_EQ(packer.Terminate(), -1);

    // With four fraction bits this becomes 144000000000 units, far beyond 32 bits, and Pack itself
    // refuses it.
    xmoney const wraps[] = { xmoney(9000000000) };
    packer.Reset(buffer, sizeof(buffer), 4, 4);
    EXPECT_EQ(packer.Pack(wraps, 1), 0);

    // The buffer runs out inside a run: nothing is written past it.
    uint8_t guarded[3] = { 0, 0, 0x55 };
    xmoney many[12];
    for (int i = 0; i < 12; ++i)
        many[i] = i * 1000;
    // Only two bytes are offered, 16 bits for twelve different amounts of at least ten bits each;
    // the third byte must keep its 0x55.
    CMoneyPacker small(guarded, 2, 10, 0);
    small.Pack(many, 12);
    EXPECT_EQ(small.Terminate(), -1);
    EXPECT_EQ(guarded[2], 0x55);

    // Widths that cannot be announced fall back to 1 and 0.
    CMoneyPacker fallback(buffer, sizeof(buffer), 32, 0);
    xmoney const one[] = { xmoney(1) };
    EXPECT_EQ(fallback.Pack(one, 1), 1);
    EXPECT_EQ(fallback.Terminate(), 1);
    EXPECT_EQ(buffer[0], 0xA0); // 10 1: no announcement needed
}

TEST(UnpackMoney, RefusesCutOrMalformedData)
{
    xmoney values[8];
    // Announces 31 integer bits and starts a run, but only 15 bits follow where the value and its
    // count need 36.
    std::vector<uint8_t> const cut = BytesOf("110 11111 0 00010 1111111111");
    EXPECT_EQ(UnpackMoney(cut.data(), static_cast<int32_t>(cut.size()), values, 8), -1);
    // 31 integer bits and 2 fraction bits make 33, more than the 32 a value may have.
    std::vector<uint8_t> const tooWide = BytesOf("110 11111 111 00010");
    EXPECT_EQ(UnpackMoney(tooWide.data(), static_cast<int32_t>(tooWide.size()), values, 8), -1);
    // No bytes means no amounts, even with a null pointer, while a negative length or a null
    // target is an error. With room for nothing the result is 0, although the same bytes fail when
    // there is room.
    EXPECT_EQ(UnpackMoney(nullptr, 0, values, 8), 0);
    EXPECT_EQ(UnpackMoney(cut.data(), -1, values, 8), -1);
    EXPECT_EQ(UnpackMoney(cut.data(), 3, nullptr, 8), -1);
    EXPECT_EQ(UnpackMoney(cut.data(), 3, values, 0), 0);
}

} // namespace
