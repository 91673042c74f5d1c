/*
 * Tests the block compressor CZZip as a whole and stage by stage: checksum, run coding, text, call
 * and difference filters, block sort, move-to-front and the two entropy coders. Whole-block tests
 * go through Compress and Expand, which use a new CZZip per call and return plain byte vectors, so
 * that blocks can be compared, altered and expanded again. Prose, Mixed and Random supply
 * repeatable input of different character. Further tests pin exact bytes, the filters chosen by
 * the analysis, the error code for each kind of damaged block, use from several threads, and the
 * file functions.
 */
#include "casino_test_paths.h"
#include "groundwork/compress/zzip.h"

#include "groundwork/compress/zziparithmetic.h"
#include "groundwork/compress/zzipblocksort.h"
#include "groundwork/compress/zzipfilters.h"
#include "groundwork/compress/zzipformat.h"
#include "groundwork/compress/zzipmovetofront.h"
#include "groundwork/compress/zziprestcoder.h"
#include "groundwork/compress/zzipruns.h"
#include "groundwork/compress/zzipternarycoder.h"
#include "groundwork/compress/zziptext.h"
#include "groundwork/core/memory.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(std::string const& text) { return Bytes(text.begin(), text.end()); }

// Compresses through CZZip the way an archive writer does; -1 on failure.
Bytes Compress(Bytes const& input, int32_t* error = nullptr)
{
    CZZip zzip;
    uint32_t length = static_cast<uint32_t>(input.size());
    // CompressBuffer receives the address of this pointer, so the pointer as it stands after the
    // call is the one to read and to hand to xFreeMem. The extra bytes are allocated here and the
    // third argument is 1; GrowsAndShrinksTheCallersBuffer allocates none and passes 0.
    auto* buffer = static_cast<uint8_t*>(xAllocMem(length + zzip.ExtraBytesNeededForCompression()));
    if (length > 0)
        std::memcpy(buffer, input.data(), length);
    int const ok = zzip.CompressBuffer(&buffer, length, 1, 1);
    if (error)
        *error = zzip.GetLastError();
    // Failure gives an empty vector, and so does empty input, so a caller has to look at its input
    // or at the error code to tell them apart.
    Bytes block = ok ? Bytes(buffer, buffer + length) : Bytes();
    xFreeMem(buffer);
    return block;
}

// Expands through CZZip; sets `error` to the engine's code (0 on success).
Bytes Expand(Bytes const& block, int32_t& error, uint32_t expectedSize = 0)
{
    CZZip zzip;
    uint32_t length = static_cast<uint32_t>(block.size());
    // ExpandBuffer may leave a different buffer in the pointer, and unlike in Compress the array
    // form of new and delete is used for it. At least one byte is allocated even for an empty
    // block.
    auto* buffer = new uint8_t[std::max<size_t>(block.size(), 1)];
    std::memcpy(buffer, block.data(), block.size());
    int const ok = zzip.ExpandBuffer(&buffer, length, expectedSize);
    error = zzip.GetLastError();
    Bytes out = ok ? Bytes(buffer, buffer + length) : Bytes();
    delete[] buffer;
    // Holds for each expansion in these tests: the return value and the last error must tell the
    // same story.
    EXPECT_EQ(ok == 1, error == 0);
    return out;
}

// The 16-bit flags stand at offset 8, behind the four-byte work size and the four-byte checksum.
uint16_t Flags(Bytes const& block) { return zzip::ReadLE16(block.data() + 8); }

// Text with capitals, line starts in small letters and plenty of "he".
Bytes Prose(size_t size, uint32_t seed)
{
    static char const* const words[] = { "the", "he", "then", "she", "where", "you", "and", "for", "have", "was", "is",
        "There", "Hello", "when", "whether", "weather", "heap", "ethereal" };
    // The generator's numbers are fixed by the C++ standard, while the results of the library's
    // distributions are not. Using the raw numbers keeps the text the same everywhere, which the
    // hashes in BlocksKeepTheirBytes rely on.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % std::size(words)];
        uint32_t const gap = random() % 16;
        text += gap == 0 ? "\n" : gap == 1 ? ". " : gap == 2 ? "\n " : " ";
    }
    text.resize(size);
    return Of(text);
}

// Compressible binary: repeats, runs and noise.
Bytes Mixed(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        uint32_t const kind = random() % 4;
        size_t const span = 1 + random() % 300;
        // The source lies at most 1000 bytes back, so shorter data could not hold it; until then
        // this kind falls through to the noise branch.
        if (kind == 0 && data.size() > 1000) {
            // The copy may run into bytes that it has just appended: starting one byte behind the
            // end, it produces a run of that byte.
            size_t const from = data.size() - 1 - random() % 1000;
            for (size_t i = 0; i < span; ++i)
                data.push_back(data[from + i % (data.size() - from)]);
        } else if (kind == 1) {
            data.insert(data.end(), span, static_cast<uint8_t>(random()));
        } else {
            for (size_t i = 0; i < span; ++i)
                data.push_back(static_cast<uint8_t>(random() % 16 + 'a'));
        }
    }
    data.resize(size);
    return data;
}

// Bytes without any pattern, which coding cannot shorten.
Bytes Random(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes data(size);
    for (auto& byte : data)
        byte = static_cast<uint8_t>(random());
    return data;
}

// An empty block is acceptable only for empty input. The size limit stays below the 32 extra bytes
// that CZZip asks for. A failed ASSERT leaves this helper, not the test that called it.
void ExpectRoundTrip(Bytes const& input, char const* what)
{
    Bytes const block = Compress(input);
    ASSERT_FALSE(block.empty() && !input.empty()) << what;
    EXPECT_LE(block.size(), input.size() + 31) << what;
    int32_t error = 0;
    Bytes const back = Expand(block, error);
    EXPECT_EQ(error, 0) << what;
    EXPECT_TRUE(back == input) << what << ": " << input.size() << " bytes";
}

TEST(ZZipChecksum, ShiftsTheByteDifferenceToTheTop)
{
    // The checksum starts with all bits set. A zero byte shifts out 0xFF and puts 0xFF back at the
    // top, so zeros leave it unchanged.
    EXPECT_EQ(zzip::Checksum(nullptr, 0), 0xFFFFFFFFu);
    Bytes const zeros(100, 0);
    EXPECT_EQ(zzip::Checksum(zeros.data(), 100), 0xFFFFFFFFu);
    uint8_t const ff = 0xFF;
    EXPECT_EQ(zzip::Checksum(&ff, 1), 0x00FFFFFFu);
    // 'A' is 0x41 and 0xFF ^ 0x41 = 0xBE goes to the top; 'B' then gives 0xFF ^ 0x42 = 0xBD above
    // it, which makes 0xBDBEFFFF.
    EXPECT_EQ(zzip::Checksum(reinterpret_cast<uint8_t const*>("AB"), 2), 0xBDBEFFFFu);

    // Whole words at a time give what the byte-wise rule gives.
    Bytes const data = Random(5000, 11);
    // The starts shift the data against word boundaries and the lengths lie around multiples of a
    // word; 3 + 4997 reaches exactly the end of the data.
    for (uint32_t start : { 0u, 1u, 3u })
        for (uint32_t length : { 0u, 1u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 4000u, 4997u }) {
            uint32_t crc = 0xFFFFFFFFu;
            for (uint32_t i = 0; i < length; ++i)
                crc = (crc >> 8) ^ (((crc ^ data[start + i]) & 0xFFu) << 24);
            EXPECT_EQ(zzip::Checksum(data.data() + start, length), crc) << start << "+" << length;
        }
}

TEST(ZZipBlock, SmallBlockIsStoredBehindFourteenHeaderBytes)
{
    Bytes const block = Compress(Of("AB"));
    // Work size 2 + 32 = 34, the checksum 0xBDBEFFFF with its low byte first, the flags 0x8000 for
    // a stored block, the data size 2, then the data itself from offset 14.
    Bytes const expected = { 34, 0, 0, 0, 0xFF, 0xFF, 0xBE, 0xBD, 0x00, 0x80, 2, 0, 0, 0, 'A', 'B' };
    EXPECT_EQ(block, expected);
    uint8_t field[4] = {};
    zzip::WriteLE32(field, 0x04030201u);
    EXPECT_EQ(Bytes(field, field + 4), (Bytes { 1, 2, 3, 4 }));
    zzip::WriteLE16(field, 0x8000);
    // The 16-bit write must replace the two low bytes only; 3 and 4 remain from the write before.
    EXPECT_EQ(zzip::ReadLE32(field), 0x04038000u);
    EXPECT_EQ(zzip::ReadLE16(expected.data() + 8), 0x8000);
    int32_t error = 0;
    EXPECT_EQ(Expand(block, error), Of("AB"));

    Bytes const sixtyFour = Random(64, 1);
    Bytes const stored = Compress(sixtyFour);
    ASSERT_EQ(stored.size(), 64u + 14);
    EXPECT_EQ(Flags(stored), 0x8000);
    EXPECT_TRUE(std::equal(sixtyFour.begin(), sixtyFour.end(), stored.begin() + 14));
}

TEST(ZZipBlock, SixtyFiveZerosGiveTheHandWorkedBlock)
{
    // One ternary model sees 65 zeros; the empty rest stream ends in one byte.
    Bytes const expected = { 97, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0,
        0, 0x02, 2, 0, 0, 0, 0x7F, 0x01 };
    // By the offsets used throughout these tests: work size 65 + 32 = 97, an untouched checksum,
    // no flags, filtered size 65 at 10, rest count 0 at 14, primary row 0 at 18 and rest size 1 at
    // 23. The single rest byte 0x02 follows at 27, then the length 2 and the two bytes of the
    // ternary code.
    Bytes const block = Compress(Bytes(65, 0));
    EXPECT_EQ(block, expected);
    int32_t error = 0;
    EXPECT_EQ(Expand(block, error), Bytes(65, 0));
}

TEST(ZZipCoders, TernaryAndRestCodesMatchTheCoderRules)
{
    struct Case {
        Bytes symbols;
        Bytes code;
    };
    for (Case const& c : { Case { { 0 }, { 0x03 } }, Case { { 0, 1, 2 }, { 0x3D } } }) {
        Bytes code;
        zzip::TernaryCoder::Encode(c.symbols.data(), static_cast<uint32_t>(c.symbols.size()), code);
        EXPECT_EQ(code, c.code);
        Bytes back(c.symbols.size());
        ASSERT_TRUE(zzip::TernaryCoder::Decode(
            code.data(), static_cast<uint32_t>(code.size()), back.data(), static_cast<uint32_t>(back.size())));
        EXPECT_EQ(back, c.symbols);
    }

    // Largest symbol 3: classes 0 and 1; the 3 is class 1, offset 0.
    Bytes const three = { 3 };
    Bytes code;
    zzip::RestCoder(3).Encode(three.data(), 1, code);
    EXPECT_EQ(code, Bytes { 0x0A });
    // A single class costs no bits at all.
    Bytes const two = { 2 };
    code.clear();
    zzip::RestCoder(2).Encode(two.data(), 1, code);
    EXPECT_EQ(code, Bytes { 0x02 });

    std::mt19937 random(5);
    for (uint32_t largest : { 2u, 3u, 4u, 5u, 9u, 17u, 100u, 255u }) {
        Bytes symbols(5000);
        // A third of the symbols are spread over 2 up to the largest, the others are 2 or 3, so
        // that small symbols dominate. The second remainder keeps the symbol at 2 when 2 is the
        // largest.
        for (auto& s : symbols)
            s = static_cast<uint8_t>(2 + (random() % 3 == 0 ? random() % (largest - 1) : random() % 2 % (largest - 1)));
        // Makes sure that the largest symbol announced to the coder really occurs.
        symbols.back() = static_cast<uint8_t>(largest);
        code.clear();
        zzip::RestCoder(largest).Encode(symbols.data(), 5000, code);
        Bytes back(5000);
        ASSERT_TRUE(
            zzip::RestCoder(largest).Decode(code.data(), static_cast<uint32_t>(code.size()), back.data(), 5000));
        EXPECT_EQ(back, symbols) << largest;
    }
}

TEST(ZZipCoders, ReciprocalsDivideExactlyForEveryReachableTotal)
{
    // The product is monotone in n, so matching the quotient on both sides of
    // every step k * total covers every numerator up to 2^16 * total.
    __extension__ using Wide = unsigned __int128;
    // Starts at 2 because the reciprocal of 1 would be 2^64, one more than 64 bits can hold;
    // division by 1 is checked separately below.
    for (uint32_t total = 2; total < zzip::kReciprocals; ++total) {
        uint64_t const reciprocal = zzip::kReciprocal[total];
        auto quotient = [&](uint32_t n) { return static_cast<uint32_t>((static_cast<Wide>(n) * reciprocal) >> 64); };
        // Mismatches are counted and asserted once per total, which spares an assertion for each
        // of the 65536 steps.
        uint32_t wrong = 0;
        for (uint32_t k = 1; k <= 0x10000; ++k)
            wrong += quotient(k * total - 1) != k - 1 || quotient(k * total) != k;
        ASSERT_EQ(wrong, 0u) << total;
        EXPECT_EQ(zzip::DivideByTotal(0x10000u * total - 1, total), 0xFFFFu);
    }
    EXPECT_EQ(zzip::DivideByTotal(7, 1), 7u);
    EXPECT_EQ(zzip::DivideByTotal(100000, 20000), 5u);
}

// Blocks already written must keep their bytes: speed work on the coders
// may not change a single one.
TEST(ZZipBlock, BlocksKeepTheirBytes)
{
    // Each byte is mixed in before the multiplication, so the result depends on the order of the
    // bytes as well as on their values.
    auto hash = [](Bytes const& data) {
        uint64_t h = 1469598103934665603ull;
        for (uint8_t byte : data)
            h = (h ^ byte) * 1099511628211ull;
        return h;
    };
    struct Case {
        char const* what;
        Bytes input;
        size_t size;
        uint64_t hash;
    };
    // The random input ends up stored, 100000 + 14 header bytes; the other three are coded, so a
    // change in the filters, the sort or the coders shows up in them.
    Case const cases[] = {
        { "prose", Prose(300000, 1), 38996, 10530454143695945821ull },
        { "short prose", Prose(5000, 4), 853, 2730503405486534393ull },
        { "mixed", Mixed(500000, 2), 160535, 14598895409315006148ull },
        { "random", Random(100000, 3), 100014, 1057489018635482415ull },
    };
    for (Case const& c : cases) {
        Bytes const block = Compress(c.input);
        EXPECT_EQ(block.size(), c.size) << c.what;
        EXPECT_EQ(hash(block), c.hash) << c.what;
    }
}

TEST(ZZipTransform, SuffixOrderPutsLongerSuffixFirst)
{
    // The sorted suffixes are anana, ana, a, banana, nana, na, since a longer suffix goes before
    // its own prefix. The output is the byte in front of each, b n n a a a, where the whole text
    // takes its last byte. The primary row is that of the whole text, row 3.
    Bytes const banana = Of("banana");
    Bytes out(6);
    uint32_t primary = 9;
    ASSERT_EQ(zzip::BlockSort(banana.data(), 6, out.data(), primary), zzip::kOk);
    EXPECT_EQ(out, Of("bnnaaa"));
    EXPECT_EQ(primary, 3u);
    Bytes back(6);
    ASSERT_EQ(zzip::UndoBlockSort(out.data(), 6, primary, back.data()), zzip::kOk);
    EXPECT_EQ(back, banana);

    // Equal suffixes up to the end: the longer run sorts first.
    Bytes const tail = { 'a', 0xFF, 0xFF, 0xFF };
    // The whole text sorts first, so row 0 is primary and holds the final 0xFF. Then follow the
    // suffixes with three, two and one 0xFF, preceded by 'a', 0xFF and 0xFF.
    ASSERT_EQ(zzip::BlockSort(tail.data(), 4, out.data(), primary), zzip::kOk);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes { 0xFF, 'a', 0xFF, 0xFF }));
    EXPECT_EQ(primary, 0u);
}

// Restoring walks several chains at once; whatever the links, even those of
// a damaged block that fall apart into separate cycles, the bytes must be
// those of the single walk back from the primary row.
TEST(ZZipTransform, RestoringMatchesTheWalkFromThePrimaryRow)
{
    auto walk = [](Bytes const& in, uint32_t primary) {
        uint32_t const length = static_cast<uint32_t>(in.size());
        std::vector<uint32_t> next(256), links(length);
        for (uint8_t byte : in)
            ++next[byte];
        // Turns the count of each byte value into the first row of the suffixes that begin with
        // it.
        for (uint32_t below = 0, b = 0; b < 256; ++b)
            below += std::exchange(next[b], below);
        for (uint32_t row = 0; row < length; ++row)
            if (row != primary)
                links[row] = next[in[row]]++;
        // The primary row holds the last byte of the text. The suffix made of that byte alone is a
        // prefix of the others beginning with it and sorts behind them, so the primary row takes
        // the last place, after the loop has given out the others.
        links[primary] = next[in[primary]];
        Bytes out(length);
        for (uint32_t i = length, row = primary; i-- > 0; row = links[row])
            out[i] = in[row];
        return out;
    };
    std::mt19937 random(21);
    for (uint32_t length : { 5000u, 4096u, 70000u, 300001u }) {
        for (uint32_t kind = 0; kind < 3; ++kind) {
            Bytes in = kind == 0 ? Random(length, length) : Mixed(length, length);
            // Kinds 0 and 1 are not the output of a sort and keep this arbitrary row; for kind 2
            // BlockSort overwrites it with the real one.
            uint32_t primary = random() % length;
            if (kind == 2) {
                // A real transform, to cover the single cycle.
                Bytes sorted(length);
                ASSERT_EQ(zzip::BlockSort(in.data(), length, sorted.data(), primary), zzip::kOk);
                in = sorted;
            }
            Bytes out(length);
            ASSERT_EQ(zzip::UndoBlockSort(in.data(), length, primary, out.data()), zzip::kOk);
            EXPECT_TRUE(out == walk(in, primary)) << length << " " << kind;
        }
    }
}

TEST(ZZipTransform, PrefixSharedBeyondTheDepthLimitFails)
{
    // Put down twice in a row, the half makes the suffixes at 0 and at its second copy share its
    // whole length. One byte less than the limit still sorts; the byte added below reaches the
    // limit and the sort gives up.
    Bytes half = Random(zzip::kSortDepthLimit - 1, 2);
    Bytes data = half;
    data.insert(data.end(), half.begin(), half.end());
    Bytes out(data.size());
    uint32_t primary = 0;
    EXPECT_EQ(zzip::BlockSort(data.data(), static_cast<uint32_t>(data.size()), out.data(), primary), zzip::kOk);

    half.push_back(7);
    data = half;
    data.insert(data.end(), half.begin(), half.end());
    int32_t error = 0;
    EXPECT_TRUE(Compress(data, &error).empty());
    EXPECT_EQ(error, zzip::kTooDeep);
}

TEST(ZZipTransform, SharedStretchesAtTheDepthLimitFailWhereverTheyStand)
{
    // A stretch of `shared` random bytes twice, after `offset` bytes and
    // apart, each copy with its own byte before and after it, so that no
    // two suffixes share more than the stretch. The bytes after the copies
    // decide which of them sorts first.
    auto const twice = [](uint32_t offset, uint32_t shared, bool laterFirst = false) {
        Bytes const stretch = Random(shared, 3);
        Bytes data = Random(offset, 4);
        data.push_back(1);
        data.insert(data.end(), stretch.begin(), stretch.end());
        data.push_back(laterFirst ? 4 : 2);
        Bytes const gap = Random(777, 5);
        data.insert(data.end(), gap.begin(), gap.end());
        data.push_back(3);
        data.insert(data.end(), stretch.begin(), stretch.end());
        data.push_back(laterFirst ? 2 : 4);
        return data;
    };
    // A period of two bytes: the suffixes at 0 and 2 share length - 2 bytes.
    auto const periodic = [](uint32_t length) {
        Bytes data(length);
        for (uint32_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(i % 2 == 0 ? 'a' : 'b');
        return data;
    };
    uint32_t const limit = zzip::kSortDepthLimit;
    struct Case {
        Bytes data;
        bool tooDeep;
    };
    // The shared length alone decides. limit - 1 sorts and limit fails, at whichever offset the
    // copies stand and whichever of them sorts first. For the periodic data, limit + 1 bytes share
    // limit - 1 and limit + 2 bytes share limit.
    std::vector<Case> const cases = {
        { twice(0, limit - 1), false },
        { twice(0, limit), true },
        { twice(1, limit), true },
        { twice(limit / 2, limit - 1), false },
        { twice(limit / 2, limit), true },
        { twice(limit / 2 + 1, limit), true },
        { twice(12345, limit), true },
        { twice(limit / 2 + 1, limit, true), true },
        { twice(12345, limit, true), true },
        { periodic(limit + 1), false },
        { periodic(limit + 2), true },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Bytes const& data = cases[i].data;
        Bytes out(data.size());
        uint32_t primary = 0;
        EXPECT_EQ(zzip::BlockSort(data.data(), static_cast<uint32_t>(data.size()), out.data(), primary),
            cases[i].tooDeep ? zzip::kTooDeep : zzip::kOk)
            << "case " << i;
    }
}

// The move-to-front rules on a plain list, one entry at a time.
Bytes PlainMoveToFront(Bytes data)
{
    Bytes list(256);
    for (uint32_t i = 0; i < 256; ++i)
        list[i] = static_cast<uint8_t>(i);
    uint32_t previous = 0;
    for (uint8_t& byte : data) {
        uint32_t position = 0;
        while (list[position] != byte)
            ++position;
        // A value found deeper than place 1 moves to place 1, not to the front. It reaches the
        // front when it is met again at place 1, and then only if the symbol before was not 0, so
        // a single stray value does not push out the byte of a run.
        if (position > 1) {
            list.erase(list.begin() + position);
            list.insert(list.begin() + 1, byte);
        } else if (position == 1 && previous != 0) {
            std::swap(list[0], list[1]);
        }
        byte = static_cast<uint8_t>(position);
        previous = position;
    }
    return data;
}

TEST(ZZipFilters, MoveToFrontAgreesWithThePlainListAtEveryDepth)
{
    std::mt19937 random(7);
    std::vector<Bytes> cases;
    // Every value once and back again reaches every depth, 255 included.
    Bytes sweep;
    // Counting up, down and up again makes the values return after gaps of different lengths.
    for (uint32_t round = 0; round < 3; ++round)
        for (uint32_t value = 0; value < 256; ++value)
            sweep.push_back(static_cast<uint8_t>(round == 1 ? 255 - value : value));
    cases.push_back(sweep);
    // Small alphabets stay in front; wider ones cross the eighth place and
    // the blocks searched behind it.
    for (uint32_t alphabet : { 2u, 7u, 8u, 9u, 10u, 24u, 25u, 256u }) {
        Bytes data(20000);
        // The factor 7 is odd, so distinct picks stay distinct as bytes, even for all 256. A
        // library distribution will do here, because the result is compared with the plain list
        // and not with fixed bytes.
        std::uniform_int_distribution<uint32_t> pick(0, alphabet - 1);
        for (uint8_t& byte : data)
            byte = static_cast<uint8_t>(pick(random) * 7);
        cases.push_back(data);
    }
    for (Bytes const& data : cases) {
        Bytes symbols = data;
        zzip::MoveToFront(symbols.data(), static_cast<uint32_t>(symbols.size()));
        ASSERT_EQ(symbols, PlainMoveToFront(data));
        zzip::UndoMoveToFront(symbols.data(), static_cast<uint32_t>(symbols.size()));
        ASSERT_EQ(symbols, data);
    }
}

TEST(ZZipFilters, SmallStagesFollowTheirRules)
{
    Bytes mtf = Of("bbaaa");
    zzip::MoveToFront(mtf.data(), 5);
    // 'b' is found at 98 and moves to place 1; the second 'b' gives 1 and goes to the front. 'a'
    // now stands one place deeper than its value 97, at 98, then gives 1 and finally 0.
    EXPECT_EQ(mtf, (Bytes { 98, 1, 98, 1, 0 }));
    zzip::UndoMoveToFront(mtf.data(), 5);
    EXPECT_EQ(mtf, Of("bbaaa"));

    // Eight 'a' written, two more as bits 0,1, then 'c' since a 'b' follows.
    Bytes runs;
    Bytes const tenA = Of("aaaaaaaaaab");
    // A count bit is written as the run's own byte for 0 and as the next value for 1, so the bits
    // 0,1 appear as "ab". The 'c' keeps the real 'b' from being read as another bit.
    zzip::EncodeRuns(tenA.data(), 11, runs);
    EXPECT_EQ(runs, Of("aaaaaaaaabcb"));
    Bytes back;
    ASSERT_EQ(zzip::DecodeRuns(runs.data(), 12, back, 100), zzip::kOk);
    EXPECT_EQ(back, tenA);
    // Eleven bytes come out, so a limit of ten must be reported instead of exceeded.
    EXPECT_EQ(zzip::DecodeRuns(runs.data(), 12, back, 11 - 1), zzip::kTooLarge);

    Bytes mapped;
    Bytes const text = Of("Ab\nz");
    zzip::MapText(text.data(), 4, mapped);
    // The capital turns into 96 and a small 'a', and the line break into 31 and 10, so four bytes
    // become six. UnmapText has to bring back the original four.
    EXPECT_EQ(mapped, (Bytes { 96, 97, 102, 31, 10, 'z' }));
    zzip::UnmapText(mapped.data(), 6, back);
    EXPECT_EQ(back, text);

    Bytes deltas = { 1, 2, 3, 4, 5, 6, 7 };
    zzip::UndoDifferences(deltas.data(), 7, 1);
    // The first four bytes stay as they are. From the fifth on, the restored byte before is added:
    // 5 + 4 = 9, 6 + 9 = 15, 7 + 15 = 22.
    EXPECT_EQ(deltas, (Bytes { 1, 2, 3, 4, 9, 15, 22 }));
    Bytes samples = { 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02 };
    zzip::UndoDifferences(samples.data(), 7, 4);
    // Here the byte two places before is added, again from the fifth byte on: 1 + 1 = 2, then 2 +
    // 2 = 4.
    EXPECT_EQ(samples, (Bytes { 0xFF, 0x00, 0x01, 0x00, 0x02, 0x00, 0x04 }));

    Bytes calls = { 0xE8, 1, 0, 0, 0, 0x90, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0 };
    zzip::AbsoluteCalls(calls.data(), 14);
    // The position of the 0xE8 byte is added to the four-byte operand behind it. The call at 0
    // keeps its 1, and the one at 6 turns -1 into 5; RelativeCalls subtracts the position again.
    EXPECT_EQ(calls, (Bytes { 0xE8, 1, 0, 0, 0, 0x90, 0xE8, 5, 0, 0, 0, 0, 0, 0 }));
    zzip::RelativeCalls(calls.data(), 14);
    EXPECT_EQ(calls[7], 0xFF);
}

TEST(ZZipBlock, AnalysisChoosesTheFiltersThatTheDataCallsFor)
{
    // Random data does not pay: stored whole.
    Bytes const random = Random(10000, 3);
    Bytes const stored = Compress(random);
    EXPECT_EQ(stored.size(), 10000u + 14);
    EXPECT_TRUE(Flags(stored) & zzip::kFlagStored);

    Bytes const equal(100000, 'x');
    Bytes const runs = Compress(equal);
    // Both flags are masked but only one expected: the block must use runs and must not be stored.
    EXPECT_EQ(Flags(runs) & (zzip::kFlagRuns | zzip::kFlagStored), zzip::kFlagRuns);
    EXPECT_LT(runs.size(), 100u);

    Bytes text = Prose(140000, 4);
    text.back() = 'Q';
    Bytes const prose = Compress(text);
    EXPECT_EQ(zzip::TypeOf(Flags(prose)), zzip::kTypeText);
    EXPECT_TRUE(Flags(prose) & zzip::kFlagWords);

    Bytes ending = Mixed(5000, 5);
    ending.back() = 0xFF;
    EXPECT_TRUE(Flags(Compress(ending)) & zzip::kFlagLastByte);

    Bytes code = Mixed(20000, 6);
    // Plants a call every 40 bytes. The operand is little-endian, so the zero at p + 4 is its
    // highest byte and keeps the value small. The loop condition keeps the whole instruction
    // inside the data.
    for (size_t p = 0; p + 5 < code.size(); p += 40) {
        code[p] = 0xE8;
        code[p + 1] = static_cast<uint8_t>(p);
        code[p + 4] = 0;
    }
    EXPECT_EQ(zzip::TypeOf(Flags(Compress(code))), zzip::kTypeX86);

    Bytes channels = Mixed(20000, 7);
    // These two words, at 0x28 and 0x50, are all that sets the input apart from ordinary Mixed
    // data, and with them the analysis must settle on the channel mode.
    zzip::WriteLE32(channels.data() + 0x28, 0x09A00000);
    zzip::WriteLE32(channels.data() + 0x50, 0x03A00505);
    Bytes const split = Compress(channels);
    EXPECT_EQ(zzip::ModeOf(Flags(split)), zzip::kModeChannels);
    EXPECT_TRUE(Flags(split) & zzip::kFlagRuns);

    // Choosing a filter is worth nothing unless it can be undone, so each of the inputs analysed
    // above also makes the round trip. Pointers avoid copying the data into the list.
    for (Bytes const* input : std::initializer_list<Bytes const*> { &equal, &text, &ending, &code, &channels })
        ExpectRoundTrip(*input, "analysed");
}

TEST(ZZipBlock, RunCountsNextToHighBytesKeepWordReplacementOff)
{
    // A run of 248 codes its count with 249 and 250, which map onto word codes.
    Bytes text = Prose(140000, 8);
    std::fill(text.begin() + 1000, text.begin() + 1600, 248);
    Bytes const block = Compress(text);
    EXPECT_EQ(zzip::TypeOf(Flags(block)), zzip::kTypeText);
    // Prose of the same size does get word replacement in the analysis test, so the planted run is
    // what turns it off here.
    EXPECT_FALSE(Flags(block) & zzip::kFlagWords);
    ExpectRoundTrip(text, "text with a run of 248");
}

TEST(ZZipBlock, RoundTripsOfManySizes)
{
    uint32_t seed = 10;
    for (size_t size : { size_t { 1 }, size_t { 63 }, size_t { 65 }, size_t { 3071 }, size_t { 3072 }, size_t { 50000 },
             size_t { 1 } << 20 }) {
        ExpectRoundTrip(Mixed(size, ++seed), "mixed");
        ExpectRoundTrip(Prose(size, ++seed), "prose");
        ExpectRoundTrip(Random(size, ++seed), "random");
    }
    Bytes const empty;
    // Empty input is no failure; its block is simply empty.
    EXPECT_TRUE(Compress(empty).empty());
}

// Expansion keeps its work buffers on the thread between calls: a block must
// come out the same after a larger one, after a failed one, and after one
// large enough that its buffers are given back.
TEST(ZZipExpand, NothingCarriesOverFromThePreviousBlock)
{
    Bytes const large = Prose(6u << 20, 30);
    Bytes const middle = Mixed(1u << 20, 31);
    Bytes const small = Prose(50000, 32);
    Bytes damaged = Compress(Mixed(200000, 33));
    // One flipped bit near the end of the code is enough to make the expansion fail after it has
    // begun to use its buffers.
    damaged[damaged.size() - 5] ^= 0x10;
    int32_t error = 0;
    // The order puts the small block after a medium and after the largest one, and the medium
    // block last. A failed expansion lies between any two good ones, so leftovers of either kind
    // would change a result.
    for (Bytes const* input : { &middle, &small, &large, &small, &middle }) {
        Bytes const block = Compress(*input);
        EXPECT_TRUE(Expand(block, error) == *input) << input->size() << " bytes";
        EXPECT_TRUE(Expand(damaged, error).empty());
        EXPECT_EQ(error, zzip::kDamaged);
    }
}

TEST(ZZipBlock, TwentyMegabytesRoundTrip)
{
    Bytes data = Mixed(zzip::kMaxBlockSize, 20);
    ExpectRoundTrip(data, "largest block");
    // The limit itself is allowed; a single byte more has to be refused.
    data.push_back(0);
    int32_t error = 0;
    EXPECT_TRUE(Compress(data, &error).empty());
    EXPECT_EQ(error, zzip::kTooLarge);
}

TEST(ZZipExpand, SizesFromTheWorkSizeOrTheCallersExpectation)
{
    Bytes const input = Prose(30000, 21);
    Bytes const block = Compress(input);
    // The block has to be smaller than the data, so that expansion really needs a larger buffer
    // than it was given.
    ASSERT_LT(block.size(), input.size());
    // The work size in the header covers the data plus 32 bytes. With no expected size given, it
    // decides how much room the expansion gets.
    EXPECT_GE(zzip::ReadLE32(block.data()), input.size() + 32);
    int32_t error = 0;
    EXPECT_EQ(Expand(block, error, 0), input);
    EXPECT_EQ(Expand(block, error, 30000), input);
    // A caller expecting less than the data gets a failure, not an overrun.
    EXPECT_TRUE(Expand(block, error, 1000).empty());
    EXPECT_EQ(error, zzip::kTooLarge);

    // A zero work size with no expectation is an empty result.
    Bytes const zero = { 0, 0, 0, 0 };
    EXPECT_TRUE(Expand(zero, error).empty());
    EXPECT_EQ(error, 0);
}

TEST(ZZipExpand, HostileBlocksFailCleanly)
{
    Bytes const input = Prose(20000, 22);
    Bytes const block = Compress(input);
    // The cases below alter fields at 14, 18 and 23, which exist only in a coded block; in a
    // stored one the data begins at 14.
    ASSERT_EQ(Flags(block) & zzip::kFlagStored, 0);
    Bytes const stored = Compress(Random(200, 23));
    ASSERT_TRUE(Flags(stored) & zzip::kFlagStored);

    struct Case {
        char const* what;
        Bytes block;
        int32_t error;
    };
    std::vector<Case> cases;
    // Takes the block by value, so each case starts from the intact original with a single field
    // overwritten.
    auto with = [](Bytes b, size_t at, uint32_t value) {
        zzip::WriteLE32(b.data() + at, value);
        return b;
    };
    Bytes damaged = block;
    damaged[block.size() - 5] ^= 0x10;
    cases.push_back({ "damaged code", damaged, zzip::kDamaged });
    cases.push_back({ "truncated codes", Bytes(block.begin(), block.end() - 10), zzip::kDamaged });
    cases.push_back({ "header only", Bytes(block.begin(), block.begin() + 20), zzip::kDamaged });
    cases.push_back({ "huge work size", with(block, 0, 0xFFFFFFF0u), zzip::kTooLarge });
    cases.push_back(
        { "filtered size above work size", with(block, 10, zzip::ReadLE32(block.data()) + 1), zzip::kTooLarge });
    cases.push_back({ "filtered size lies", with(block, 10, zzip::ReadLE32(block.data() + 10) + 10), zzip::kDamaged });
    // Rows count from 0, so a primary row equal to the filtered size is the first one outside.
    cases.push_back({ "primary out of range", with(block, 18, zzip::ReadLE32(block.data() + 10)), zzip::kDamaged });
    cases.push_back({ "rest count lies", with(block, 14, zzip::ReadLE32(block.data() + 14) + 1), zzip::kDamaged });
    cases.push_back({ "rest size past the end", with(block, 23, 0x7FFFFFFF), zzip::kDamaged });
    cases.push_back({ "stored size lies", with(stored, 10, 210), zzip::kDamaged });
    cases.push_back({ "stored size huge", with(stored, 10, 0xFFFFFFFFu), zzip::kTooLarge });
    Bytes badStored = stored;
    badStored.back() ^= 1;
    cases.push_back({ "stored checksum", badStored, zzip::kDamaged });
    // Runs of the restored data that grow past the work size.
    Bytes tiny = Compress(Bytes(100000, 'x'));
    // The work size still has room for the filtered data plus 40 bytes, but not for the 100000
    // bytes that the runs grow into.
    cases.push_back(
        { "runs beyond the work size", with(tiny, 0, zzip::ReadLE32(tiny.data() + 10) + 40), zzip::kTooLarge });

    ox::log::CaptureSink sink;
    for (Case const& c : cases) {
        int32_t error = 0;
        EXPECT_TRUE(Expand(c.block, error).empty()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    EXPECT_TRUE(sink.Contains("CZZip::ExpandBuffer: Engine error -2"));
}

TEST(ZZipExpand, FuzzFindingsFailQuickly)
{
    // Each file is a fuzz input: a selector byte for the expected size (0 here), then the block.
    for (char const* name : { "huge-filtered-size-tiny-code.bin" }) {
        std::ifstream file(std::string(CASINO_TEST_DATA_DIR) + "/zzip/" + name, std::ios::binary);
        Bytes const input((std::istreambuf_iterator<char>(file)), {});
        // If the file could not be read, the input is empty and skipping the selector byte below
        // would step past its end.
        ASSERT_GT(input.size(), 1u) << name;
        int32_t error = 0;
        EXPECT_TRUE(Expand(Bytes(input.begin() + 1, input.end()), error).empty()) << name;
        EXPECT_EQ(error, zzip::kDamaged) << name;
    }
}

TEST(ZZipBuffer, OneObjectServesSeveralThreadsEachWithItsOwnLastError)
{
    Bytes const input = Prose(4000, 40);
    Bytes const block = Compress(input);
    Bytes damaged = block;
    // Flips a bit close to the end, so the block fails with kDamaged while its header stays
    // plausible.
    damaged[damaged.size() - 3] ^= 0x20;
    CZZip shared;
    // Half the threads expand a damaged block, half a good one, on one object:
    // each must read back the code of its own call.
    auto const work = [&](bool bad, int& mismatches) {
        for (int round = 0; round < 50; ++round) {
            Bytes const& source = bad ? damaged : block;
            uint32_t length = static_cast<uint32_t>(source.size());
            auto* buffer = new uint8_t[source.size()];
            std::memcpy(buffer, source.data(), source.size());
            int const ok = shared.ExpandBuffer(&buffer, length, 0);
            int32_t const error = shared.GetLastError();
            delete[] buffer;
            // Adds 1 when either the return value or the error code does not match the kind of
            // block. Counting here leaves the assertions to the main thread.
            mismatches += (ok == 1) != !bad || error != (bad ? zzip::kDamaged : zzip::kOk);
        }
    };
    ox::log::CaptureSink sink;
    // Each thread has a counter of its own, which needs no lock because the counters are read
    // after the join. std::ref is needed since std::thread would otherwise copy the argument.
    int mismatches[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(work, i % 2 == 1, std::ref(mismatches[i]));
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mismatches[i], 0) << "thread " << i;
}

class ZZipFile : public TempFolder { };

TEST_F(ZZipFile, FilesRoundTripAndFailuresAreLogged)
{
    Bytes const input = Prose(50000, 30);
    Put(At("plain.txt"), std::string(input.begin(), input.end()));
    CZZip zzip;
    ASSERT_EQ(zzip.CompressFile(At("plain.txt").c_str(), At("out/packed.kpk").c_str()), 1);
    EXPECT_LT(Get(At("out/packed.kpk")).size(), input.size() / 2);
    ASSERT_EQ(zzip.ExpandFile(At("out/packed.kpk").c_str(), At("back/plain.txt").c_str()), 1);
    EXPECT_EQ(Get(At("back/plain.txt")), std::string(input.begin(), input.end()));

    // An empty file has to survive the trip as well, although an empty buffer compresses to no
    // bytes.
    Put(At("empty"), "");
    ASSERT_EQ(zzip.CompressFile(At("empty").c_str(), At("empty.kpk").c_str()), 1);
    ASSERT_EQ(zzip.ExpandFile(At("empty.kpk").c_str(), At("empty.out").c_str()), 1);
    EXPECT_EQ(Get(At("empty.out")), "");

    // Created after the successful calls, so that it records the failures alone.
    ox::log::CaptureSink sink;
    EXPECT_EQ(zzip.CompressFile(nullptr, "x"), 0);
    EXPECT_TRUE(sink.Contains("CZZip::CompressFile: Missing file name(s)."));
    EXPECT_EQ(zzip.ExpandFile(At("missing").c_str(), At("x").c_str()), 0);
    EXPECT_TRUE(sink.Contains("CZZip::ExpandFile: Unable to open " + At("missing") + "."));
    Put(At("junk.kpk"), std::string(40, 'j'));
    EXPECT_EQ(zzip.ExpandFile(At("junk.kpk").c_str(), At("x").c_str()), 0);
    EXPECT_TRUE(sink.Contains("CZZip::ExpandFile: CompressBuffer failed."));
}

TEST_F(ZZipFile, AFileTooRepetitiveForTheSortIsStored)
{
    // Two copies of a stretch as long as the depth limit make the block sort give up, and
    // CompressBuffer reports that as an error. CompressFile has to succeed all the same by storing
    // the data behind the 14 header bytes.
    Bytes half = Random(zzip::kSortDepthLimit, 3);
    Bytes data = half;
    data.insert(data.end(), half.begin(), half.end());
    Put(At("twice.bin"), std::string(data.begin(), data.end()));
    CZZip zzip;
    ASSERT_EQ(zzip.CompressFile(At("twice.bin").c_str(), At("twice.kpk").c_str()), 1);
    std::string const block = Get(At("twice.kpk"));
    ASSERT_EQ(block.size(), data.size() + 14);
    EXPECT_EQ(Flags(Bytes(block.begin(), block.end())) & zzip::kFlagStored, zzip::kFlagStored);
    ASSERT_EQ(zzip.ExpandFile(At("twice.kpk").c_str(), At("twice.out").c_str()), 1);
    EXPECT_EQ(Get(At("twice.out")), std::string(data.begin(), data.end()));
}

TEST(ZZipBuffer, GrowsAndShrinksTheCallersBuffer)
{
    CZZip zzip;
    EXPECT_EQ(zzip.ExtraBytesNeededForCompression(), 32u);
    Bytes const input = Prose(10000, 31);
    uint32_t length = static_cast<uint32_t>(input.size());
    // Allocates no extra room for the header, which the 0 in the call below goes with. The call
    // updates both the pointer and the length, so the block is read through them.
    auto* buffer = static_cast<uint8_t*>(xAllocMem(length));
    std::memcpy(buffer, input.data(), length);
    ASSERT_EQ(zzip.CompressBuffer(&buffer, length, 0, 1), 1);
    EXPECT_LT(length, input.size());
    Bytes const block(buffer, buffer + length);
    xFreeMem(buffer);
    int32_t error = 0;
    EXPECT_EQ(Expand(block, error), input);

    uint8_t* none = nullptr;
    length = 5;
    // A null buffer counts as empty input even with a length of 5: the call succeeds and sets the
    // length to 0, and expanding that pair succeeds too.
    EXPECT_EQ(zzip.CompressBuffer(&none, length, 0, 0), 1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(zzip.ExpandBuffer(&none, length, 0), 1);
}

} // namespace
