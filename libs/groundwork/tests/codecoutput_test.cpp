// Speed work on the codecs must not change a single output byte: peers and
// stored files expect exactly these streams. A fixed mixed corpus (source
// text, prose, table-like and machine-code-like binary) goes through every
// codec the way its users drive it; the digests of the outputs are recorded,
// and every output must expand back to its input.
#include "groundwork/compress/lzss.h"
#include "groundwork/compress/quicklz.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/core/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A xorshift generator of plain 32-bit shifts and xors, so one seed gives the same numbers on any
// platform, which the standard library's distributions don't promise. The seed must not be 0: a
// zero state stays 0 through all three steps.
class Generator {
public:
    explicit Generator(uint32_t seed)
        : m_state(seed)
    {
    }
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // The bound must not be 0. The remainder need not be perfectly even, but another way of
    // reducing the number would change the corpus and with it the recorded digests.
    uint32_t Below(uint32_t bound) { return Next() % bound; }

private:
    uint32_t m_state;
};

void AppendText(Bytes& out, std::string const& text) { out.insert(out.end(), text.begin(), text.end()); }

// About 768 KiB in four kinds, each in runs of a few KiB so that every codec
// meets the changes between them.
Bytes Corpus()
{
    // The text of the corpus depends on the order of this list as well as on its words. The source
    // text picks among all 20 entries, so the list and the bound of 20 below must stay in step.
    char const* const words[] = { "the", "player", "table", "stake", "return", "int32_t", "const", "window", "message",
        "if", "for", "value", "chunk", "struct", "while", "money", "seat", "card", "uint8_t", "void" };
    Generator random(20260214);
    Bytes out;
    // The size is looked at only between runs, so the corpus ends with a whole run and may go
    // somewhat past 768 KiB.
    while (out.size() < (768u << 10)) {
        switch (random.Below(4)) {
        case 0: // source text
            for (int line = 0; line < 60; ++line) {
                // Indents of 0, 4, 8 or 12 blanks. Each statement of this loop draws at most one
                // number, which keeps the order of the draws fixed.
                std::string text(static_cast<size_t>(random.Below(4) * 4), ' ');
                text += words[random.Below(20)];
                text += ' ';
                text += words[random.Below(20)];
                text.append(1, '_').append(std::to_string(random.Below(50))).append(" = ");
                text.append(std::to_string(random.Below(1000))).append(";\n");
                AppendText(out, text);
            }
            break;
        case 1: // prose
            for (int word = 0; word < 500; ++word) {
                // The product of the two draws lies between 0 and 14 and is 0 in 10 of 24 cases,
                // so "the" is by far the commonest word and the text has skewed frequencies to
                // compress.
                AppendText(out, words[random.Below(8) * random.Below(3)]);
                out.push_back(random.Below(12) == 0 ? '\n' : ' ');
            }
            break;
        case 2: { // a table of little-endian records with slowly changing fields
            uint32_t offset = random.Below(1u << 20);
            for (int record = 0; record < 300; ++record) {
                // Grows by at most 63 a record, so the low byte changes often while the upper
                // bytes mostly repeat from one 16-byte record to the next.
                offset += random.Below(64);
                // The shifts write the lowest byte first whatever the host's byte order: 0x1000
                // becomes 00 10 00 00.
                for (uint32_t const field : { offset, uint32_t { 0 }, random.Below(16), uint32_t { 0x1000 } })
                    for (int shift = 0; shift < 32; shift += 8)
                        out.push_back(static_cast<uint8_t>(field >> shift));
            }
            break;
        }
        default: // machine-code-like bytes: skewed, with short repeats
            for (int i = 0; i < 4000; ++i) {
                // More than 64 bytes must exist before a repeat: with 65 bytes and the largest
                // draw, 63, the copy starts at 65 - 1 - 63 = 1, still inside the vector.
                if (random.Below(8) == 0 && out.size() > 64) {
                    size_t const from = out.size() - 1 - random.Below(64);
                    size_t const length = 2 + random.Below(6);
                    // Source and destination may overlap. When `from` is the last byte, each step
                    // reads the byte just appended and the repeat becomes a run of one value.
                    // Indexing, unlike a kept iterator, survives the vector's growth.
                    for (size_t k = 0; k < length; ++k)
                        out.push_back(out[from + k]);
                } else {
                    uint32_t const r = random.Next();
                    // In three of four cases the low four bits are doubled into one of 16 values,
                    // as 3 * 0x11 = 0x33; otherwise the low byte of the draw is taken as it is.
                    out.push_back(static_cast<uint8_t>((r & 0x300) ? (r & 0x0F) * 0x11 : r));
                }
            }
        }
    }
    return out;
}

// FNV-1a over every output in turn.
class Digest {
public:
    // Xor first, then multiply, wrapping at 64 bits. The state carries over between calls, so
    // adding two pieces gives the same value as adding them joined: the digest covers the stream
    // and not where its blocks end.
    void Add(uint8_t const* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            m_value = (m_value ^ data[i]) * 0x100000001B3u;
    }
    uint64_t Value() const { return m_value; }

private:
    uint64_t m_value { 0xCBF29CE484222325u };
};

// What one codec run produced, or was recorded to produce: the digest over its outputs and their
// total size.
struct Recorded {
    uint64_t digest;
    size_t bytes;
};

// Blocks of `blockSize` through one stream state, expanded through another.
Recorded QuickLzStream(Bytes const& corpus, size_t blockSize)
{
    // Both states start zeroed and are used for the whole corpus. Compressor and expander have one
    // each, so the expander can rely only on what it has read from the stream, and blocks must be
    // expanded in the order they were made.
    std::vector<char> compressState(quicklz::kScratchSize, 0);
    std::vector<char> expandState(quicklz::kScratchSize, 0);
    Digest digest;
    size_t bytes = 0;
    // The reserve leaves room for a block that comes out larger than it went in.
    Bytes block(blockSize + quicklz::kCompressionReserve);
    Bytes expanded(blockSize);
    for (size_t at = 0; at < corpus.size(); at += blockSize) {
        // The last block is usually shorter than the others, so the checks below compare `size`
        // bytes and not `blockSize`.
        auto const size = static_cast<unsigned>(std::min(blockSize, corpus.size() - at));
        unsigned const made
            = qlz_compress(corpus.data() + at, reinterpret_cast<char*>(block.data()), size, compressState.data());
        digest.Add(block.data(), made);
        bytes += made;
        EXPECT_EQ(quicklz::Decompress(block.data(), made, expanded.data(), expanded.size(), expandState.data()), size);
        EXPECT_EQ(std::memcmp(expanded.data(), corpus.data() + at, size), 0) << "quicklz block at " << at;
    }
    return { digest.Value(), bytes };
}

// Pieces of `pieceSize`, each from a reset state, or (reset false) one
// stream of messages whose window carries over on both sides.
Recorded LzssPieces(Bytes const& corpus, size_t pieceSize, bool reset)
{
    // Separate objects, living across the loop, so that with `reset` false each side builds its
    // own window from the messages before.
    LZSS compressor;
    LZSS expander;
    Digest digest;
    size_t bytes = 0;
    Bytes piece(pieceSize * 2 + 64);
    Bytes expanded(pieceSize);
    for (size_t at = 0; at < corpus.size(); at += pieceSize) {
        // `length` goes in as the input size and comes back as the compressed size, so the
        // original is kept in `size` for the checks.
        auto length = static_cast<uint32_t>(std::min(pieceSize, corpus.size() - at));
        uint32_t const size = length;
        EXPECT_TRUE(compressor.CompressBuf(
            corpus.data() + at, length, piece.data(), static_cast<uint32_t>(piece.size()), reset));
        digest.Add(piece.data(), length);
        bytes += length;
        // Goes in as the room available and comes back as the number of bytes written, so it has
        // to be set again for each piece.
        uint32_t expandedLength = static_cast<uint32_t>(expanded.size());
        EXPECT_TRUE(expander.ExpandBuffer(piece.data(), length, expanded.data(), expandedLength, reset));
        EXPECT_EQ(expandedLength, size);
        EXPECT_EQ(std::memcmp(expanded.data(), corpus.data() + at, size), 0) << "lzss piece at " << at;
    }
    return { digest.Value(), bytes };
}

Recorded ZZipPieces(Bytes const& corpus, size_t pieceSize)
{
    CZZip zzip;
    Digest digest;
    size_t bytes = 0;
    for (size_t at = 0; at < corpus.size(); at += pieceSize) {
        auto length = static_cast<uint32_t>(std::min(pieceSize, corpus.size() - at));
        uint32_t const size = length;
        // CompressBuffer takes the address of the pointer, so the buffer comes from xAllocMem with
        // the extra room the codec asks for, and whatever the pointer holds afterwards goes back
        // through xFreeMem.
        auto* buffer = static_cast<uint8_t*>(xAllocMem(length + zzip.ExtraBytesNeededForCompression()));
        std::memcpy(buffer, corpus.data() + at, length);
        EXPECT_EQ(zzip.CompressBuffer(&buffer, length, 1, 0), 1);
        digest.Add(buffer, length);
        bytes += length;
        // The expanding side works on a new[] array instead, released with delete[]. It is cut to
        // exactly the compressed length, so nothing beyond the compressed bytes is on hand.
        auto* block = new uint8_t[length];
        std::memcpy(block, buffer, length);
        xFreeMem(buffer);
        EXPECT_EQ(zzip.ExpandBuffer(&block, length, 0), 1);
        EXPECT_EQ(length, size);
        // The length is tested first because `block` now has the size the expander gave it; with a
        // wrong length memcmp could read past its end.
        EXPECT_TRUE(length == size && std::memcmp(block, corpus.data() + at, size) == 0) << "zzip piece at " << at;
        delete[] block;
    }
    return { digest.Value(), bytes };
}

} // namespace

// The codecs run while the table is being initialised, so a failed round trip is reported before
// the comparison with the recorded values starts. QuickLZ and LZSS each run with large and small
// pieces, since piece size changes the output: 424052 bytes against 427647 for QuickLZ.
TEST(CodecOutput, EveryCodecKeepsItsRecordedOutput)
{
    Bytes const corpus = Corpus();
    struct Case {
        char const* what;
        Recorded got;
        Recorded recorded;
    } const cases[] = {
        { "quicklz 100000-byte blocks", QuickLzStream(corpus, 100000), { 0xB465DDECD158A1B7U, 424052 } },
        { "quicklz 7000-byte blocks", QuickLzStream(corpus, 7000), { 0xC8461567826CFCABU, 427647 } },
        { "lzss 64 KiB pieces", LzssPieces(corpus, 64u << 10, true), { 0xB5632DBEF22FF268U, 406460 } },
        { "lzss 1000-byte messages", LzssPieces(corpus, 1000, false), { 0x17AEF351F5CFE5D5U, 408686 } },
        { "zzip 256 KiB pieces", ZZipPieces(corpus, 256u << 10), { 0xA2DDE4250E60E908U, 322557 } },
    };
    for (auto const& c : cases) {
        // The size is compared as well as the digest: if only the digest differs, the output
        // changed without changing length.
        EXPECT_EQ(c.got.bytes, c.recorded.bytes) << c.what;
        EXPECT_EQ(c.got.digest, c.recorded.digest) << c.what;
    }
}
