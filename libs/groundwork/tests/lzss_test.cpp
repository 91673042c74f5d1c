/*
 * Exercises the LZSS coder through its buffer and file forms, comparing results with known
 * streams, reported sizes and the original data. Compress and Expand wrap the buffer calls, whose
 * length argument carries a size in and another one out, while Tokens decodes a packed stream on
 * its own to show which matches were chosen. Mixed builds repeatable data from a seeded generator.
 * With reset off the window carries over between calls, so streams must then be expanded in the
 * order they were packed.
 */
#include "groundwork/compress/lzss.h"

#include "groundwork/core/memory.h"
#include "groundwork/file/file.h"
#include "groundwork/testing/scratchfolder.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(LZSS& coder, Bytes const& input, bool reset = true)
{
    uint32_t length = static_cast<uint32_t>(input.size());
    // A literal costs 9 bits, so 9/8 of the input covers data without matches, and the extra 16
    // bytes hold the 13-bit end marker and rounding. One input byte gets 1 + 16 = 17 bytes and
    // uses 3.
    Bytes out(input.size() * 9 / 8 + 16);
    EXPECT_TRUE(coder.CompressBuf(input.data(), length, out.data(), static_cast<uint32_t>(out.size()), reset));
    out.resize(length);
    return out;
}

Bytes Expand(LZSS& coder, Bytes const& packed, size_t capacity, bool reset = true)
{
    Bytes out(capacity);
    uint32_t length = static_cast<uint32_t>(capacity);
    EXPECT_TRUE(coder.ExpandBuffer(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), length, reset));
    out.resize(length);
    return out;
}

// Reads the stream back as tokens: "L<byte>" or "M<position>,<length>".
std::vector<std::string> Tokens(Bytes const& packed)
{
    std::vector<std::string> tokens;
    size_t bit = 0;
    auto get = [&](int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit)
            value = value << 1 | ((packed[bit / 8] >> (7 - bit % 8)) & 1u);
        return value;
    };
    // A set bit leads a literal and a clear bit a match. Only position 0 ends the loop, so packed
    // must contain the end marker.
    for (;;) {
        if (get(1)) {
            tokens.push_back(std::string(1, 'L').append(std::to_string(get(8))));
            continue;
        }
        uint32_t const position = get(12);
        if (position == 0)
            return tokens;
        // Four bits store the length less 2, so matches run from 2 to 17 bytes. A match takes 17
        // bits against 18 for two literals, so it pays from two bytes on.
        tokens.push_back(std::string(1, 'M').append(std::to_string(position)).append(",").append(std::to_string(get(4) + 2)));
    }
}

Bytes Mixed(std::mt19937& random, size_t size)
{
    Bytes data;
    while (data.size() < size) {
        if (random() % 3 == 0 && data.size() > 100) {
            size_t const from = data.size() - 1 - random() % std::min<size_t>(data.size() - 1, 5000);
            for (uint32_t i = random() % 40; i > 0 && from + i < data.size(); --i)
                data.push_back(data[from + (random() % 8)]);
        } else {
            data.push_back(static_cast<uint8_t>("etaoin shrdlu"[random() % 13]));
        }
    }
    // The last copied run may have overshot the size by up to 38 bytes.
    data.resize(size);
    return data;
}

} // namespace

TEST(Lzss, OneByteAndARunGiveTheKnownStreams)
{
    LZSS coder;
    // Bits 1 01000001 are the literal, then 0 and twelve zeros the end marker: 22 bits, padded to
    // three bytes.
    EXPECT_EQ(Compress(coder, { 'A' }), (Bytes { 0xA0, 0x80, 0x00 }));

    Bytes const run(20, 'x');
    // 1 + 17 + 2 = 20 bytes. The first match is longer than the single byte before it, so
    // expanding has to read bytes that the same match has just written.
    EXPECT_EQ(Tokens(Compress(coder, run)), (std::vector<std::string> { "L120", "M1,17", "M18,2" }));
    EXPECT_EQ(Expand(coder, Compress(coder, run), run.size()), run);
}

TEST(Lzss, CountingAndShortOutputsReportTheFullSize)
{
    LZSS coder;
    Bytes const text(1000, 'q');
    Bytes const packed = Compress(coder, text);

    uint32_t length = 0;
    EXPECT_TRUE(coder.ExpandBuffer(packed.data(), static_cast<uint32_t>(packed.size()), nullptr, length, true));
    EXPECT_EQ(length, 1000u);

    Bytes small(999, 0);
    // One byte too few: the call fails, yet it fills all 999 bytes and reports the 1000 needed.
    length = 999;
    EXPECT_FALSE(coder.ExpandBuffer(packed.data(), static_cast<uint32_t>(packed.size()), small.data(), length, true));
    EXPECT_EQ(length, 1000u);
    EXPECT_EQ(small, Bytes(999, 'q'));

    uint32_t compressed = 1000;
    Bytes tiny(2);
    EXPECT_FALSE(coder.CompressBuf(text.data(), compressed, tiny.data(), 2, true));
    EXPECT_EQ(compressed, packed.size());

    // Zero bytes give null rather than a buffer. Otherwise the length comes back as the packed
    // size, and the caller releases the buffer with xFreeMem.
    uint32_t empty = 0;
    EXPECT_EQ(coder.CompressBuffer(text.data(), empty), nullptr);
    uint32_t whole = 1000;
    uint8_t* exact = coder.CompressBuffer(text.data(), whole);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(Bytes(exact, exact + whole), packed);
    xFreeMem(exact);
}

TEST(Lzss, StreamsDependOnTheirOrder)
{
    std::mt19937 random(5);
    Bytes const first = Mixed(random, 3000);
    Bytes second = first;
    // This is the start of first, so a window that still holds first can express it with more and
    // longer matches than a new one.
    second.resize(2000);

    LZSS sender;
    sender.Reset(true);
    Bytes const packedFirst = Compress(sender, first, false);
    Bytes const packedSecond = Compress(sender, second, false);
    EXPECT_LT(packedSecond.size(), Compress(*std::make_unique<LZSS>(), second).size());

    LZSS receiver;
    receiver.Reset(true);
    EXPECT_EQ(Expand(receiver, packedFirst, first.size(), false), first);
    EXPECT_EQ(Expand(receiver, packedSecond, second.size(), false), second);

    LZSS fresh;
    Bytes out(second.size());
    uint32_t length = static_cast<uint32_t>(out.size());
    // Decoding against a reset window may still reach the end marker, so the return value is not
    // checked, only that the bytes differ.
    fresh.ExpandBuffer(packedSecond.data(), static_cast<uint32_t>(packedSecond.size()), out.data(), length, true);
    EXPECT_NE(out, second);
}

TEST(Lzss, RandomRoundTripsUpTo20Megabytes)
{
    std::mt19937 random(11);
    LZSS coder;
    // 17 and 18 straddle the longest match, 4095 and 4097 the 4096 values of a 12-bit position.
    for (size_t size : { size_t { 1 }, size_t { 2 }, size_t { 17 }, size_t { 18 }, size_t { 4095 }, size_t { 4097 },
             size_t { 100000 }, size_t { 20u << 20 } }) {
        Bytes const input = Mixed(random, size);
        ASSERT_EQ(Expand(coder, Compress(coder, input), size), input) << size;
    }
    Bytes noise(70000);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());
    EXPECT_EQ(Expand(coder, Compress(coder, noise), noise.size()), noise);
}

TEST(Lzss, CutOrDamagedStreamsStopAtTheInputsEnd)
{
    LZSS coder;
    Bytes const text(5000, 'z');
    Bytes packed = Compress(coder, text);
    Bytes out(text.size());
    // Even the longest cut drops the final byte, which holds the last bits of the end marker, so
    // none of these streams can finish.
    for (size_t cut : { size_t { 0 }, size_t { 1 }, packed.size() / 2, packed.size() - 1 }) {
        uint32_t length = static_cast<uint32_t>(out.size());
        EXPECT_FALSE(coder.ExpandBuffer(packed.data(), static_cast<uint32_t>(cut), out.data(), length, true)) << cut;
    }
    uint32_t length = 0;
    EXPECT_FALSE(coder.ExpandBuffer(nullptr, 0, nullptr, length, true));
    length = 5;
    EXPECT_FALSE(coder.ExpandBuffer(packed.data(), 1, nullptr, length, true));
    // Set bits read as literals of 255: 64 bytes hold 56 of them with 8 bits over, so the input
    // runs out long before the 5000-byte output is full.
    Bytes const allOnes(64, 0xFF);
    length = static_cast<uint32_t>(out.size());
    EXPECT_FALSE(coder.ExpandBuffer(allOnes.data(), 64, out.data(), length, true));
}

namespace {

std::vector<std::pair<uint32_t, uint32_t>> s_progress;
bool s_firstSeen = false;

void RecordProgress(uint32_t done, uint32_t total, bool first)
{
    s_progress.emplace_back(done, total);
    s_firstSeen = s_firstSeen || first;
}

} // namespace

TEST(Lzss, FilesRoundTripWithProgressAndMatchTheBufferForm)
{
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    std::mt19937 random(3);
    Bytes const data = Mixed(random, 200000);
    std::string const plain = folder / "plain.bin";
    std::string const packed = folder / "deep/packed.zpk";
    std::string const back = folder / "back/plain.bin";
    {
        // The block closes the file, which flushes the data before the coder opens it.
        std::ofstream file(plain, std::ios::binary);
        file.write(reinterpret_cast<char const*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    LZSS coder;
    s_progress.clear();
    coder.SetCallback(RecordProgress, 0);
    ASSERT_TRUE(coder.Compress(plain, packed));
    ASSERT_GE(s_progress.size(), 2u);
    EXPECT_EQ(s_progress.front(), std::make_pair(0u, 200000u));
    EXPECT_EQ(s_progress.back(), std::make_pair(200000u, 200000u));

    std::ifstream packedFile(packed, std::ios::binary);
    Bytes const onDisk((std::istreambuf_iterator<char>(packedFile)), {});
    EXPECT_EQ(onDisk, Compress(*std::make_unique<LZSS>(), data));

    s_progress.clear();
    ASSERT_TRUE(coder.Expand(packed, back));
    std::ifstream backFile(back, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(backFile)), {}), data);
    for (auto const& [done, total] : s_progress)
        EXPECT_LE(done, total);

    EXPECT_FALSE(coder.Compress("", packed));
    EXPECT_FALSE(coder.Expand(folder / "missing.zpk", back));
}
