/*
 * Tests the block compressor against stored vectors and against its own expander. Both directions
 * keep their history in a scratch area, and a block may refer to data from earlier ones, so blocks
 * have to be expanded in the order they were compressed, each direction with its own area. Round
 * trips cover sizes, history limits and mixed data, and the last test damages a valid block in
 * single ways and expects an empty result and a log line.
 */
#include "casino_test_paths.h"
#include "groundwork/compress/quicklz.h"

#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::filesystem::path const kVectors = std::filesystem::path(CASINO_SHARED_DIR) / "formats/quicklz/vectors";

// A file that cannot be opened gives empty bytes and no error, which is why the fixture looks for
// the vectors before loading them.
Bytes ReadFile(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

struct Vector {
    Bytes input;
    Bytes block;
};

std::vector<Vector> LoadVectors()
{
    std::vector<Vector> vectors;
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "%02d-", i);
        vectors.push_back({ ReadFile(kVectors / (std::string(name) + "input.bin")),
            ReadFile(kVectors / (std::string(name) + "block.bin")) });
    }
    return vectors;
}

// One direction of a stream: its scratch area, zero-filled at the start.
struct Stream {
    std::vector<char> scratch = std::vector<char>(quicklz::kScratchSize, 0);

    Bytes Compress(Bytes const& input)
    {
        // Data that does not compress makes the block larger than its input, so the buffer gets a
        // reserve and is then cut to the size returned.
        Bytes block(input.size() + quicklz::kCompressionReserve);
        unsigned int const size = qlz_compress(input.data(), reinterpret_cast<char*>(block.data()),
            static_cast<unsigned int>(input.size()), scratch.data());
        block.resize(size);
        return block;
    }

    // Expands through the checked interface; empty on failure.
    Bytes Expand(Bytes const& block, size_t capacity)
    {
        // The capacity is passed on as the limit for writing. A failure returns 0, and the resize
        // turns that into an empty result.
        Bytes output(capacity);
        uint32_t const size = quicklz::Decompress(block.data(), block.size(), output.data(), capacity, scratch.data());
        output.resize(size);
        return output;
    }
};

Bytes RandomData(std::mt19937& random, size_t size)
{
    // Mixes runs, text-like repeats and noise so that every item kind occurs.
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        // Two of the four outcomes fall to the default, so noise is picked about half the time. A
        // run has up to 299 equal bytes, a repeat up to 399 earlier ones.
        switch (random() % 4) {
        case 0:
            data.insert(data.end(), random() % 300, static_cast<uint8_t>(random()));
            break;
        case 1:
            if (!data.empty()) {
                size_t const from = random() % data.size();
                size_t const length = std::min<size_t>(random() % 400, data.size() - from);
                // Copied out first, because inserting a vector's own range into itself is not
                // allowed: growing may move the storage the iterators point to.
                Bytes const copy(data.begin() + static_cast<std::ptrdiff_t>(from),
                    data.begin() + static_cast<std::ptrdiff_t>(from + length));
                data.insert(data.end(), copy.begin(), copy.end());
            }
            break;
        default:
            for (uint32_t i = random() % 200; i > 0; --i)
                data.push_back(static_cast<uint8_t>(random()));
        }
    }
    // The last piece may overshoot, so the surplus is cut off.
    data.resize(size);
    return data;
}

class QuickLzVectors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp here, so the vectors are not loaded and the test body does not
        // run.
        if (!std::filesystem::exists(kVectors / "01-block.bin"))
            GTEST_SKIP() << "QuickLZ test vectors not found in " << kVectors << " (the shared folder beside the clone)";
        m_vectors = LoadVectors();
    }
    std::vector<Vector> m_vectors;
};

} // namespace

TEST_F(QuickLzVectors, PeerBlocksExpandInOrderWithOneState)
{
    std::vector<char> scratch(quicklz::kScratchSize, 0);
    for (size_t i = 0; i < m_vectors.size(); ++i) {
        Vector const& vector = m_vectors[i];
        // The sizes in the header are checked before expanding, because qlz_decompress takes no
        // capacity and the output is sized from the vector.
        ASSERT_EQ(qlz_size_compressed(reinterpret_cast<char const*>(vector.block.data())), vector.block.size());
        ASSERT_EQ(qlz_size_decompressed(reinterpret_cast<char const*>(vector.block.data())), vector.input.size());
        Bytes output(vector.input.size());
        ASSERT_EQ(qlz_decompress(reinterpret_cast<char const*>(vector.block.data()), output.data(), scratch.data()),
            vector.input.size())
            << "block " << i + 1;
        EXPECT_EQ(output, vector.input) << "block " << i + 1;
    }
}

TEST_F(QuickLzVectors, OurBlocksAreByteIdenticalToThePeers)
{
    // One stream for all blocks: the encoder's choices depend on its history, so a fresh one per
    // block could not reproduce the later vectors.
    Stream stream;
    for (size_t i = 0; i < m_vectors.size(); ++i)
        EXPECT_EQ(stream.Compress(m_vectors[i].input), m_vectors[i].block) << "block " << i + 1;
}

TEST(QuickLz, HeadersAndSettings)
{
    Stream stream;
    Bytes const hundred(100, 'x');
    Bytes const block = stream.Compress(hundred);
    ASSERT_GE(block.size(), 12u);
    EXPECT_EQ(block[0], 0x59); // short header, compressed
    EXPECT_EQ(block[1], block.size());
    EXPECT_EQ(block[2], 100);

    std::mt19937 random(7);
    Bytes noise(300);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());
    Bytes const stored = stream.Compress(noise);
    EXPECT_EQ(stored[0], 0x5A); // long header, stored: noise makes the encoder give up
    // 300 bytes stored behind a 9-byte header make 309. The short header has one byte for each
    // size, which cannot hold 300.
    EXPECT_EQ(qlz_size_compressed(reinterpret_cast<char const*>(stored.data())), 309u);
    EXPECT_EQ(qlz_size_decompressed(reinterpret_cast<char const*>(stored.data())), 300u);

    char destination[512];
    // Sizes of 0 and of 2^32 - 400 are refused with 0. The refusal must come from the size alone,
    // as the source has just 300 bytes and the destination 512.
    EXPECT_EQ(qlz_compress(noise.data(), destination, 0, stream.scratch.data()), 0u);
    EXPECT_EQ(qlz_compress(noise.data(), destination, 4294966896u, stream.scratch.data()), 0u);

    std::vector<std::pair<int, int>> const settings = { { 0, 2 }, { 1, 134832 }, { 2, 134832 }, { 3, 100000 },
        { 4, -1 }, { 5, -1 }, { 6, 1 }, { 7, 1 }, { 8, 4 }, { 9, 0 }, { 10, -1 } };
    for (auto [setting, answer] : settings)
        EXPECT_EQ(qlz_get_setting(setting), answer) << "setting " << setting;
}

TEST(QuickLz, RandomStreamsRoundTrip)
{
    std::mt19937 random(2026);
    // Small sizes and the neighbours of 100000, the value that setting 3 reports, are listed by
    // hand; random ones up to 70000 and one of 20 MiB follow.
    std::vector<size_t> sizes = { 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 41, 42, 43, 44, 72, 73, 83, 84, 214, 215, 216, 217,
        99999, 100000, 100001, 120000 };
    for (int i = 0; i < 60; ++i)
        sizes.push_back(1 + random() % 70000);
    sizes.push_back(20u << 20);
    Stream compressor;
    Stream expander;
    for (size_t size : sizes) {
        Bytes const input = RandomData(random, size);
        Bytes const block = compressor.Compress(input);
        ASSERT_GE(block.size(), 12u) << size;
        ASSERT_LE(block.size(), size + 400) << size;
        // Stops at the first mismatch, since both histories would then differ and later blocks
        // could not be judged.
        ASSERT_EQ(expander.Expand(block, size), input) << "size " << size;
    }
}

TEST(QuickLz, BlocksThatFillTheWholeHistoryLeaveTheStreamInStep)
{
    // A full-size block at the start of the history, then blocks that fit
    // behind others and reach back into them, then full-size ones in a row.
    std::mt19937 random(2027);
    Stream compressor;
    Stream expander;
    Bytes const shared = RandomData(random, 30000);
    for (size_t size : { 100000u, 100000u, 100000u, 40000u, 60000u, 100000u, 5000u, 100000u }) {
        // Starting each input with the same 30000 bytes gives matches into earlier blocks. At size
        // 100000 another 70000 fresh bytes follow, while at 5000 the cut leaves shared data only.
        Bytes input = shared;
        Bytes const tail = RandomData(random, size);
        input.insert(input.end(), tail.begin(), tail.end());
        input.resize(size);
        Bytes const block = compressor.Compress(input);
        ASSERT_EQ(expander.Expand(block, size), input) << "size " << size;
    }
}

TEST(QuickLz, MalformedBlocksFailCleanly)
{
    Stream good;
    Bytes const text = [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "ping pong PING! ";
        return Bytes(s.begin(), s.end());
    }();
    Bytes const block = good.Compress(text);
    // The cases below patch fixed offsets, which hold for the long header: 640 bytes of text need
    // it, the block size starts at index 1 and the body at index 9.
    ASSERT_EQ(block[0], 0x5B);

    struct Case {
        char const* what;
        Bytes block;
        size_t capacity;
    };
    auto with = [&](auto change) {
        Bytes copy = block;
        change(copy);
        return copy;
    };
    std::vector<Case> const cases = {
        { "truncated header", Bytes(block.begin(), block.begin() + 5), text.size() },
        { "unknown flags", with([](Bytes& b) { b[0] = 0x1B; }), text.size() },
        { "size field disagrees", with([](Bytes& b) { b[1] ^= 1; }), text.size() },
        { "destination too small", block, text.size() - 1 },
        { "body cut short", with([](Bytes& b) {
              // The size field is lowered along with the data, so the header check passes and the
              // missing bytes are noticed in the body.
              b.resize(b.size() - 3);
              b[1] = static_cast<uint8_t>(b.size());
          }),
            text.size() },
        { "match into an empty slot", with([](Bytes& b) { b[9] = 0x01; b[13] = 0xFF; b[14] = 0xFF; }), text.size() },
        { "expanded size zero", Bytes { 0x58, 3, 0 }, 16 },
        { "stored size disagrees", Bytes { 0x58, 5, 3, 'a', 'b' }, 16 },
    };
    for (Case const& c : cases) {
        ox::log::CaptureSink sink;
        // A zeroed history for each case keeps them independent, and the match into an empty slot
        // needs one that was never filled.
        Stream fresh;
        EXPECT_EQ(fresh.Expand(c.block, c.capacity).size(), 0u) << c.what;
        // An empty result alone could also mean a block that expands to nothing; the log line
        // shows it was rejected.
        EXPECT_TRUE(sink.Contains("qlz_decompress:")) << c.what;
    }
}
