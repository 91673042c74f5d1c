/*
 * Tests the archive writer, the case-insensitive name table, and reading and extracting entries.
 * An archive here is a run of entries, each an 11-byte header followed by the name and the stored
 * data, with no index in front. The fixture makes archives in two ways: Build goes through
 * CArchive::AddFile, while RawEntry sets the bytes by hand so that header and data can disagree.
 * Reading an entry needs CreateSearchTable first, while extraction is given the archive's path and
 * needs no table. Every path lies in the per-test folder of TempFolder, so tests share no files.
 */
#include "groundwork/archive/archive.h"
#include "groundwork/archive/searchtable.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/core/memory.h"
#include "groundwork/file/scramble.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/system/soundmemory.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Repeats a numbered line until there is enough and then cuts it to exactly `size` bytes, so tests
// can sit right on a size limit; size 0 gives an empty string. A different `seed` gives different
// text of the same length.
std::string Text(size_t size, char seed = 'a')
{
    std::string text;
    while (text.size() < size)
        text += std::string("line ") + seed + " of a compressible text " + std::to_string(text.size() % 97) + "\n";
    text.resize(size);
    return text;
}

// Takes the low byte of each mt19937 draw. The C++ standard fixes that generator's sequence, so a
// seed gives the same bytes on every run and a failure can be repeated.
std::string Noise(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// One raw entry, for archives that AddFile would never write.
std::string RawEntry(std::string const& name, std::string const& data, uint32_t size, uint8_t type, int nameLength = -1)
{
    // The stored size is taken from `data`, but `size`, `type` and the name length may lie. A
    // negative nameLength means the true length; the "cut name" case passes 65535 for a
    // three-letter name.
    SChunkHdr header { static_cast<uint32_t>(data.size()), size, type,
        static_cast<uint16_t>(nameLength < 0 ? name.size() : static_cast<size_t>(nameLength)) };
    uint8_t bytes[SChunkHdr::kSize];
    header.Encode(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes) + name + data;
}

// An honest uncompressed entry: type 0, with both size fields equal to the data's length.
std::string RawEntry(std::string const& name, std::string const& data)
{
    return RawEntry(name, data, static_cast<uint32_t>(data.size()), 0);
}

// The (type, size) fields of every entry, in archive order.
std::vector<std::pair<std::string, int>> Types(std::string const& archive)
{
    // Each pair holds an entry's name and its type. The walk steps over header, name and stored
    // data: with an 11-byte header, a 5-byte name and 100 stored bytes, the next entry starts 116
    // bytes further on. A rest shorter than a header ends the walk.
    std::vector<std::pair<std::string, int>> types;
    size_t at = 0;
    while (at + SChunkHdr::kSize <= archive.size()) {
        uint8_t bytes[SChunkHdr::kSize];
        std::memcpy(bytes, archive.data() + at, sizeof bytes);
        SChunkHdr const header = SChunkHdr::Decode(bytes);
        types.emplace_back(archive.substr(at + SChunkHdr::kSize, header.nameLength), header.type);
        at += SChunkHdr::kSize + header.nameLength + header.storedSize;
    }
    return types;
}

class Archive : public TempFolder {
protected:
    // Returns an entry's bytes, or "(missing)" when GetFile refuses, so that a failed read differs
    // from an entry that is empty. The caller owns the buffer, and it must go back to the
    // allocator it came from: AIL_mem_free_lock for Miles memory, delete[] otherwise.
    std::string Read(CArchive& archive, char const* name, bool milesMemory = false)
    {
        uint8_t* data = nullptr;
        // Starts at -1 so that a GetFile that succeeds without setting the length shows up:
        // converted to size_t it is far too long for a string, and the constructor throws.
        int32_t length = -1;
        if (!archive.GetFile(name, data, length, milesMemory))
            return "(missing)";
        std::string bytes(reinterpret_cast<char*>(data), static_cast<size_t>(length));
        if (milesMemory)
            platform::AIL_mem_free_lock(data);
        else
            delete[] data;
        return bytes;
    }

    // Writes `files` (name -> bytes) to disk and adds them in order.
    std::string Build(
        std::string const& archiveName, std::vector<std::pair<std::string, std::string>> const& files, int compress = 1)
    {
        CArchive archive;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a string.
        EXPECT_EQ(archive.OpenNew(At(archiveName).c_str()), 1);
        for (auto const& [name, bytes] : files) {
            Put(At("src/" + name), bytes);
            EXPECT_EQ(archive.AddFile(At("src/" + name).c_str(), name.c_str(), compress, 0), 1) << name;
        }
        archive.Close();
        return At(archiveName);
    }
};

} // namespace

// Pins the layout on disk: stored size (4 bytes), size (4), type (1), name length (2), lowest byte
// first. The values are chosen so that each byte shows its place: 0x04030201 becomes 1, 2, 3, 4
// and 0x0A09 becomes 9, 10.
TEST(ArchiveHeader, IsElevenLittleEndianBytes)
{
    SChunkHdr const header { 0x04030201u, 0x08070605u, 2, 0x0A09 };
    uint8_t bytes[SChunkHdr::kSize];
    header.Encode(bytes);
    uint8_t const expected[] = { 1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 10 };
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
    SChunkHdr const back = SChunkHdr::Decode(bytes);
    EXPECT_EQ(back.storedSize, header.storedSize);
    EXPECT_EQ(back.size, header.size);
    EXPECT_EQ(back.type, 2);
    EXPECT_EQ(back.nameLength, 0x0A09);
}

// Four inserts that differ at most in case leave one entry. Which one stays depends on byte order
// and not on insertion order: 'G' (0x47) sorts before 'g' (0x67) and 'F' before 'f', so
// "GFX/B.png" beats both "gfx/b.png" and "Gfx/b.png". The last number of each value is the offset,
// which tells the variants apart.
TEST(ArchiveSearchTable, FirstInByteOrderWinsAmongCaseVariants)
{
    ArchiveSearchTable table;
    table.Insert("gfx/b.png", { 1, 1, 0, 9, 100 });
    table.Insert("GFX/B.png", { 2, 2, 0, 9, 200 });
    table.Insert("gfx/b.png", { 3, 3, 0, 9, 300 }); // exact duplicate: the first stays
    table.Insert("Gfx/b.png", { 4, 4, 0, 9, 400 });
    ASSERT_NE(table.Find("gfx/B.PNG"), nullptr);
    EXPECT_EQ(table.Find("gfx/B.PNG")->offset, 200u); // "GFX/B.png" sorts first
    EXPECT_EQ(*table.FindName("gfx/b.png"), "GFX/B.png");
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_EQ(table.Find("gfx/b.pn"), nullptr);
    EXPECT_EQ(table.Find(""), nullptr);
}

TEST(ArchiveSearchTable, NamesBuiltToCollideUnderAFixedMixSpreadOut)
{
    // Sixteen-byte names whose second word undoes the first under a fixed,
    // invertible multiply-xorshift mix: without a key they all hash alike.
    auto const mix = [](uint64_t hash) {
        hash *= 0xFF51AFD7ED558CCDull;
        return hash ^ (hash >> 29);
    };
    // Words with capitals would be folded first; they are left out.
    auto const hasCapitals = [](uint64_t word) {
        for (int i = 0; i < 64; i += 8)
            if ((word >> i & 0xFF) >= 'A' && (word >> i & 0xFF) <= 'Z')
                return true;
        return false;
    };
    std::vector<std::string> names;
    for (uint64_t n = 0; names.size() < 20000; ++n) {
        // Distinct values of n give distinct first words, so no name occurs twice and any
        // collision comes from the hash alone.
        uint64_t const first = 0x6161616161616161ull + n * 0x10001ull;
        // This is the state a fixed hash would have after the first word, started from the
        // constant and the length 16. Xoring the second word into that state gives 0 for every
        // name, so such a hash would put all of them into one bucket.
        uint64_t const second = mix((0x9E3779B97F4A7C15ull ^ 16) ^ first);
        if (hasCapitals(first) || hasCapitals(second))
            continue;
        std::string name(16, '\0');
        std::memcpy(name.data(), &first, 8);
        std::memcpy(name.data() + 8, &second, 8);
        names.push_back(name);
    }
    ArchiveSearchTable::NoCaseHash const hash;
    std::vector<bool> seen(1 << 16);
    size_t buckets = 0;
    for (std::string const& name : names) {
        // The low 16 bits pick one of 65,536 buckets, as a table of that size would. The test
        // counts the buckets hit at least once; names that all collide would give 1.
        size_t const bucket = hash(name) & 0xFFFF;
        buckets += seen[bucket] ? 0 : 1;
        seen[bucket] = true;
    }
    // 20,000 random draws from 65,536 fill about 17,300.
    EXPECT_GT(buckets, 15000u);

    EXPECT_EQ(hash("Gfx/Deep/Some.PNG"), hash("gfx/deep/some.png"));
    // The length has to count in the hash: padded with zeros to a full word, "a" and "a\0" would
    // look the same. The string_view carries its length because a plain literal would end at the
    // first zero byte.
    EXPECT_NE(hash("a"), hash(std::string_view("a\0", 2)));
}

TEST_F(Archive, ZpkChoosesLzssOnlyWhereItPaysAndEveryEntryReadsBackInAnyCase)
{
    std::vector<std::pair<std::string, std::string>> const files = {
        { "song.mp3", Text(3000) },
        { "photo.JPG", Text(3000) },
        { "small.txt", Text(2048) },
        { "gfx/a.txt", Text(3000, 'b') },
        { "noext", Text(3000) },
        { "empty.txt", "" },
        { "noise.bin", Noise(5000, 1) },
    };
    std::string const path = Build("pack.zpk", files);
    auto const types = Types(Get(path));
    // Type 0 is stored and type 1 is LZSS. The 2048 bytes of small.txt stay stored while the 3000
    // of gfx/a.txt are compressed, so size counts; so does the ending, since song.mp3, photo.JPG
    // and noext have 3000 bytes too and stay stored. noise.bin gets type 1 although random bytes
    // hardly shrink.
    std::vector<std::pair<std::string, int>> const expected = { { "song.mp3", 0 }, { "photo.JPG", 0 },
        { "small.txt", 0 }, { "gfx/a.txt", 1 }, { "noext", 0 }, { "empty.txt", 0 }, { "noise.bin", 1 } };
    EXPECT_EQ(types, expected);

    CArchive archive;
    ASSERT_EQ(archive.CreateSearchTable(path.c_str()), 1);
    EXPECT_EQ(archive.GetSize(), fs::file_size(path));
    for (auto const& [name, bytes] : files) {
        std::string upper = name;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Read(archive, upper.c_str()), bytes) << name;
        EXPECT_EQ(Read(archive, name.c_str(), true), bytes) << name;
        EXPECT_EQ(archive.FileExists(upper.c_str()), 1);
    }
    EXPECT_EQ(Read(archive, "gfx\\a.txt"), "(missing)"); // separators are part of the name
    EXPECT_EQ(archive.FileExists("nothing"), 0);
}

TEST_F(Archive, OtherArchivesCompressEveryEntryInBlocksAndUncompressedAddsStore)
{
    std::vector<std::pair<std::string, std::string>> const files
        = { { "a.txt", Text(4000) }, { "b.mp3", Text(100) }, { "noise", Noise(3000, 5) }, { "empty", "" } };
    std::string const path = Build("pack.kpk", files);
    // Type 2 is the block format. Unlike in a .zpk, neither the ending .mp3 nor a size of only 100
    // bytes keeps an entry stored here; only the empty one stays type 0.
    std::vector<std::pair<std::string, int>> const expected
        = { { "a.txt", 2 }, { "b.mp3", 2 }, { "noise", 2 }, { "empty", 0 } };
    EXPECT_EQ(Types(Get(path)), expected);
    std::string const stored = Build("plain.kpk", { { "a.txt", Text(4000) } }, 0);
    EXPECT_EQ(Types(Get(stored))[0].second, 0);

    CArchive archive;
    ASSERT_EQ(archive.CreateSearchTable(path.c_str()), 1);
    for (auto const& [name, bytes] : files) {
        EXPECT_EQ(Read(archive, name.c_str()), bytes) << name;
        EXPECT_EQ(Read(archive, name.c_str(), true), bytes) << name;
    }
    EXPECT_EQ(archive.ExtractArchive(path.c_str(), At("out").c_str(), 0, 0, 0), 1);
    EXPECT_EQ(Get(At("out/noise")), files[2].second);
}

TEST_F(Archive, BlockEntriesWhoseSizeFieldLiesAreRefused)
{
    std::string text = Text(3000);
    std::vector<uint8_t> block(text.begin(), text.end());
    // CompressBuffer works in place: the packed bytes are read back from this vector, not through
    // `buffer`. `length` goes in as 3000 and comes out as the packed size.
    block.resize(text.size() + 32);
    uint8_t* buffer = block.data();
    uint32_t length = static_cast<uint32_t>(text.size());
    CZZip zzip;
    ASSERT_EQ(zzip.CompressBuffer(&buffer, length, 1, 0), 1);
    std::string const packed(reinterpret_cast<char*>(block.data()), length);
    // Three entries share one valid block and differ only in the size they claim: 3000 is right,
    // and one byte less or more must be refused. 0xFFFFFFF0 lies 16 below the 32-bit limit, so
    // adding 32 to it in 32 bits would wrap to 16. The stored sizes are true, so the table still
    // builds and the refusal comes when an entry is read.
    Put(At("lies.kpk"),
        RawEntry("right", packed, 3000, 2) + RawEntry("short", packed, 2999, 2) + RawEntry("long", packed, 3001, 2)
            + RawEntry("huge", packed, 0xFFFFFFF0u, 2) + RawEntry("garbage", Noise(200, 9), 3000, 2)
            + RawEntry("nodata", "", 10, 2));
    CArchive archive;
    ASSERT_EQ(archive.CreateSearchTable(At("lies.kpk").c_str()), 1);
    EXPECT_EQ(Read(archive, "right"), text);
    // "nodata" is the fuzzer's find: a block entry with a size but no bytes.
    for (char const* name : { "short", "long", "huge", "garbage", "nodata" })
        EXPECT_EQ(Read(archive, name), "(missing)") << name;
}

TEST_F(Archive, APackedModuleIsStoredAsItIsAndExpandedByReaders)
{
    std::string const module = Text(5000, 'm');
    uint32_t length = static_cast<uint32_t>(module.size());
    LZSS coder;
    // `length` is both input and output: 5000 before the call, the packed size after it. The
    // returned buffer belongs to the caller and goes back through xFreeMem.
    uint8_t* packed = coder.CompressBuffer(reinterpret_cast<uint8_t const*>(module.data()), length);
    ASSERT_NE(packed, nullptr);
    std::string const packedBytes(reinterpret_cast<char*>(packed), length);
    xFreeMem(packed);
    Put(At("module.zpk"), packedBytes);

    CArchive writer;
    ASSERT_EQ(writer.OpenNew(At("modules.kpk").c_str()), 1);
    // A last argument of 5000 says that the file is packed already and expands to that size.
    // AddFile then copies the bytes unchanged but marks the entry as compressed, so readers expand
    // it. The type follows the packed file and not the archive: here LZSS data in a .kpk gets type
    // 1, and further down block data in a .zpk gets type 2.
    ASSERT_EQ(writer.AddFile(At("module.zpk").c_str(), "module.zpk", 0, 5000), 1);
    writer.Close();
    std::string const raw = Get(At("modules.kpk"));
    uint8_t bytes[SChunkHdr::kSize];
    std::memcpy(bytes, raw.data(), sizeof bytes);
    SChunkHdr const header = SChunkHdr::Decode(bytes);
    EXPECT_EQ(header.type, 1);
    EXPECT_EQ(header.size, 5000u);
    EXPECT_EQ(header.storedSize, packedBytes.size());
    // The data starts after the 11-byte header and the 10 letters of "module.zpk", at byte 21.
    EXPECT_EQ(raw.substr(SChunkHdr::kSize + 10), packedBytes);

    CArchive reader;
    ASSERT_EQ(reader.CreateSearchTable(At("modules.kpk").c_str()), 1);
    EXPECT_EQ(Read(reader, "module.zpk"), module);

    // A block-compressed module is marked as a block entry.
    std::vector<uint8_t> block(module.begin(), module.end());
    block.resize(module.size() + 32);
    uint8_t* buffer = block.data();
    uint32_t blockLength = static_cast<uint32_t>(module.size());
    CZZip zzip;
    ASSERT_EQ(zzip.CompressBuffer(&buffer, blockLength, 1, 0), 1);
    Put(At("module.kpk"), std::string(reinterpret_cast<char*>(block.data()), blockLength));
    CArchive blocks;
    ASSERT_EQ(blocks.OpenNew(At("blocks.zpk").c_str()), 1);
    ASSERT_EQ(blocks.AddFile(At("module.kpk").c_str(), "module.kpk", 0, 5000), 1);
    blocks.Close();
    EXPECT_EQ(Types(Get(At("blocks.zpk")))[0].second, 2);
    ASSERT_EQ(blocks.CreateSearchTable(At("blocks.zpk").c_str()), 1);
    EXPECT_EQ(Read(blocks, "module.kpk"), module);
}

// Lookup and extraction settle duplicates differently. The table keeps the name that sorts first,
// whereas extraction writes the entries in archive order, so the last "dup.txt" overwrites what
// came before it.
TEST_F(Archive, DuplicatesKeepTheFirstForLookupsAndTheLastOnDisk)
{
    Put(At("dups.zpk"), RawEntry("dup.txt", "first") + RawEntry("DUP.txt", "upper") + RawEntry("dup.txt", "second"));
    CArchive archive;
    ASSERT_EQ(archive.CreateSearchTable(At("dups.zpk").c_str()), 1);
    EXPECT_EQ(Read(archive, "dup.txt"), "upper"); // "DUP.txt" comes first in byte order
    EXPECT_EQ(archive.ExtractArchive(At("dups.zpk").c_str(), At("out").c_str(), 0, 0, 0), 1);
    EXPECT_EQ(Get(At("out/dup.txt")), "second");
}

// With the archive merely open, FileExists finds names by walking the headers, again without
// regard to case. GetFile does not fall back on such a walk and fails until a table is built.
TEST_F(Archive, FileExistsWalksTheArchiveWithoutASearchTable)
{
    Put(At("walk.zpk"), RawEntry("one", "1") + RawEntry("Two/Three.png", "23"));
    CArchive archive;
    EXPECT_EQ(archive.FileExists("one"), 0); // nothing open
    ASSERT_EQ(archive.Open(At("walk.zpk").c_str()), 1);
    EXPECT_EQ(archive.Open(At("walk.zpk").c_str()), 0); // open already
    EXPECT_EQ(archive.FileExists("two/three.PNG"), 1);
    EXPECT_EQ(archive.FileExists("four"), 0);
    EXPECT_EQ(Read(archive, "one"), "(missing)"); // no table yet
    archive.Close();
    EXPECT_EQ(archive.IsOpen(), 0);
}

TEST_F(Archive, ExtractWritesEveryEntryCreatesFoldersAndUnscramblesFonts)
{
    std::string const font = Noise(300, 7);
    Put(At("src/x.ttf"), font);
    // Scrambles the file on disk, so the archive holds the scrambled bytes. The extracted font is
    // compared with the original noise, which proves that extraction undid the scrambling.
    ASSERT_EQ(xCryptFile(At("src/x.ttf").c_str()), 1);
    std::string const text = Text(3000);
    Put(At("src/a.txt"), text);
    CArchive writer;
    ASSERT_EQ(writer.OpenNew(At("setup.zpk").c_str()), 1);
    // The backslash in the entry's name becomes a folder separator on extraction, and the file
    // lands in fonts/x.ttf. Lookups by name do not translate it.
    ASSERT_EQ(writer.AddFile(At("src/x.ttf").c_str(), "fonts\\x.ttf", 1, 0), 1);
    ASSERT_EQ(writer.AddFile(At("src/a.txt").c_str(), "gfx/deep/a.txt", 1, 0), 1);
    writer.Close();

    // Static so that the lambda can count without a capture. The assignment below is needed as
    // well, because the initializer runs only once even when the test is repeated in the same
    // process.
    static int calls = 0;
    calls = 0;
    for (int makeFolders : { 0, 1 }) {
        std::string const folder = At("out" + std::to_string(makeFolders));
        CArchive archive;
        archive.SetCallback(
            [](uint32_t done, uint32_t total, bool first) {
                // Files this small are reported in one call, which is the first and already
                // complete. Two entries in two passes make the 4 calls expected below.
                EXPECT_EQ(done, total);
                EXPECT_TRUE(first);
                ++calls;
            },
            0);
        ASSERT_EQ(archive.ExtractArchive(At("setup.zpk").c_str(), folder.c_str(), 0, 0, makeFolders), 1);
        // The folders appear whether makeFolders is 0 or 1; both passes must give the same tree.
        EXPECT_EQ(Get(folder + "/fonts/x.ttf"), font);
        EXPECT_EQ(Get(folder + "/gfx/deep/a.txt"), text);
    }
    EXPECT_EQ(calls, 4);

    CArchive archive;
    // The third argument set to 1 removes the archive once everything is extracted.
    ASSERT_EQ(archive.ExtractArchive(At("setup.zpk").c_str(), At("gone").c_str(), 1, 0, 0), 1);
    EXPECT_FALSE(fs::exists(At("setup.zpk")));
}

TEST_F(Archive, HostileArchivesFailCleanlyAndWriteNothingOutsideTheFolder)
{
    std::string const good = RawEntry("ok.txt", "fine");
    std::string const lzssLie = RawEntry("lie.txt", std::string(4, '\0'), 1000000000u, 1);
    struct Case {
        char const* label;
        std::string bytes;
        // True when the headers can be followed to the end of the file. Bad names, sizes, types or
        // packed data do not stop the table; they count only when the entry itself is read or
        // extracted.
        bool tableBuilds;
    };
    // Every non-empty case begins with a good entry, which shows whether one bad entry spoils the
    // others. For "cut data", 18 bytes are the header (11), the name (5) and two of the four data
    // bytes. "cut header" gives its length explicitly because the string contains zero bytes.
    std::vector<Case> const cases = {
        { "parent", good + RawEntry("../evil.txt", "x"), true },
        { "nested parent", good + RawEntry("a/../../evil.txt", "x"), true },
        { "backslash parent", good + RawEntry("a\\..\\..\\evil.txt", "x"), true },
        { "absolute", good + RawEntry("/tmp/evil.txt", "x"), true },
        { "backslash root", good + RawEntry("\\evil.txt", "x"), true },
        { "drive letter", good + RawEntry("C:evil.txt", "x"), true },
        { "empty name", good + RawEntry("", "x"), true },
        { "cut header", good + std::string("\x05\x00\x00", 3), false },
        { "cut name", good + RawEntry("abc", "", 0, 0, 65535), false },
        { "cut data", good + RawEntry("d.txt", "data").substr(0, 18), false },
        { "stored size mismatch", good + RawEntry("m.txt", "12345", 10, 0), true },
        { "lzss size lie", good + lzssLie, true },
        { "lzss garbage", good + RawEntry("g.txt", Noise(64, 3), 500, 1), true },
        { "unknown type", good + RawEntry("t.txt", "abc", 3, 7), true },
        { "empty", "", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        std::string const path = At("hostile.zpk");
        Put(path, c.bytes);
        fs::remove_all(At("jail"));
        // Extraction goes into jail/in, one level down, so that an entry climbing out with ".."
        // lands in jail, where the scan below sees it: in/a/../../evil.txt is jail/evil.txt.
        fs::create_directories(At("jail/in"));
        ox::log::CaptureSink capture;
        CArchive archive;
        // Asks for the archive to be removed afterwards, which must happen only on success; the
        // check below that it still exists depends on this 1.
        EXPECT_EQ(archive.ExtractArchive(path.c_str(), At("jail/in").c_str(), 1, 0, 0), 0);
        EXPECT_TRUE(fs::exists(path)); // kept after a failure
        std::vector<std::string> outside;
        for (auto const& entry : fs::recursive_directory_iterator(At("jail")))
            if (entry.path().string().rfind(At("jail/in"), 0) != 0)
                outside.push_back(entry.path().string());
        EXPECT_TRUE(outside.empty());
        EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
        EXPECT_FALSE(fs::exists(At("evil.txt")));
        EXPECT_EQ(archive.CreateSearchTable(path.c_str()), c.tableBuilds ? 1 : 0);
        if (c.tableBuilds) {
            EXPECT_EQ(Read(archive, "ok.txt"), "fine");
            // The four names are tried in each case whose table builds. Where a case does not
            // contain the name, the read fails simply because there is no such entry.
            for (char const* bad : { "m.txt", "lie.txt", "g.txt", "t.txt" })
                EXPECT_EQ(Read(archive, bad), "(missing)");
        } else {
            // A table that fails to build leaves nothing readable, not even the good entry in
            // front of the damage.
            EXPECT_EQ(Read(archive, "ok.txt"), "(missing)");
        }
        // Each refusal must also leave a message in the log, not just return 0.
        EXPECT_FALSE(capture.Lines().empty());
    }
}

TEST_F(Archive, ExtractRefusesALinkOutOfTheFolderAndReportsFilesItCannotWrite)
{
    fs::create_directories(At("jail/in"));
    fs::create_directories(At("elsewhere"));
    // The entry says "link" and the folder "Link": existing folders are matched without regard to
    // case, so the link is found and refused. An exact match would miss it and create a new folder
    // beside it.
    fs::create_directory_symlink(At("elsewhere"), At("jail/in/Link"));
    Put(At("link.zpk"), RawEntry("link/x.txt", "x"));
    CArchive archive;
    EXPECT_EQ(archive.ExtractArchive(At("link.zpk").c_str(), At("jail/in").c_str(), 0, 0, 0), 0);
    EXPECT_TRUE(fs::is_empty(At("elsewhere")));

    // A folder standing where a file should go cannot be written over.
    fs::create_directories(At("jail/in/taken"));
    // "after" follows the entry that cannot be written, so its absence shows that extraction stops
    // at the first failure. The archive stays although its removal was asked for.
    Put(At("taken.zpk"), RawEntry("taken", "x") + RawEntry("after", "y"));
    EXPECT_EQ(archive.ExtractArchive(At("taken.zpk").c_str(), At("jail/in").c_str(), 1, 0, 0), 0);
    EXPECT_TRUE(fs::exists(At("taken.zpk")));
    EXPECT_FALSE(fs::exists(At("jail/in/after")));
    EXPECT_EQ(archive.ExtractArchive(At("missing.zpk").c_str(), At("jail/in").c_str(), 0, 0, 0), 0);
}

// A link at the file's own name is replaced and extraction succeeds, whereas a linked folder on
// the way makes it fail. A new file has to take the link's place, since opening the old name for
// writing would reach the file outside.
TEST_F(Archive, ExtractReplacesLinksAtTheTargetNameWithoutWritingThrough)
{
    struct Case {
        char const* label;
        char const* planted; // the name of the link in the folder
        char const* entry; // the entry's name
        bool hard;
    };
    Case const cases[] = {
        { "dangling link", "evil.txt", "evil.txt", false },
        { "dangling link, other case", "Evil.TXT", "evil.txt", false },
        { "dangling link in a folder", "sub/evil.txt", "SUB/EVIL.txt", false },
        { "hard link", "hard.txt", "hard.txt", true },
        { "hard link, other case", "Hard.txt", "hard.TXT", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(At("jail"));
        fs::remove_all(At("outside"));
        fs::create_directories(At("outside"));
        fs::create_directories(fs::path(At("jail/in")) / fs::path(c.planted).parent_path());
        std::string const outside = At("outside/target.txt");
        if (c.hard) {
            Put(outside, "keep");
            // Both names share one file, so truncating and rewriting it in place would change the
            // outside copy too. "keep" must survive there.
            fs::create_hard_link(outside, At("jail/in/") + c.planted);
        } else {
            // The target does not exist yet. Writing through the link would create it, which the
            // last check of the loop would notice.
            fs::create_symlink(outside, At("jail/in/") + c.planted);
        }
        Put(At("entry.zpk"), RawEntry(c.entry, "fresh"));
        CArchive archive;
        EXPECT_EQ(archive.ExtractArchive(At("entry.zpk").c_str(), At("jail/in").c_str(), 0, 0, 0), 1);
        // The file is looked for under the planted spelling: the entry "evil.txt" must replace an
        // existing "Evil.TXT" and not appear next to it.
        std::string const placed = At("jail/in/") + c.planted;
        EXPECT_FALSE(fs::is_symlink(placed));
        EXPECT_EQ(Get(placed), "fresh");
        if (c.hard)
            EXPECT_EQ(Get(outside), "keep");
        else
            EXPECT_FALSE(fs::exists(outside));
    }
}

TEST_F(Archive, AddFileReportsWhatItCannotDo)
{
    CArchive archive;
    Put(At("a.txt"), "abc");
    EXPECT_EQ(archive.AddFile(At("a.txt").c_str(), "a.txt", 1, 0), 0); // nothing open
    ASSERT_EQ(archive.OpenNew(At("new.zpk").c_str()), 1);
    EXPECT_EQ(archive.AddFile(At("missing.txt").c_str(), "m", 1, 0), 0);
    // The name length field has 16 bits and holds at most 65535. Cut to that width, 70000 would
    // become 4464 and the reader would lose its place, so the name has to be refused.
    EXPECT_EQ(archive.AddFile(At("a.txt").c_str(), std::string(70000, 'n').c_str(), 1, 0), 0);
    EXPECT_EQ(archive.AddFile(At("a.txt").c_str(), nullptr, 1, 0), 1); // the path names the entry
    // Header, name and the three bytes of "abc", and nothing more: the two failed adds before must
    // not have left bytes in the archive.
    EXPECT_EQ(archive.GetSize(), SChunkHdr::kSize + At("a.txt").size() + 3);
    archive.Close();
    ASSERT_EQ(archive.CreateSearchTable(At("new.zpk").c_str()), 1);
    EXPECT_EQ(Read(archive, At("A.TXT").c_str()), "abc");
}
