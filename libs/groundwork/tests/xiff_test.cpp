/*
 * Writes and reads nested chunks with CXIFF, and single bits with CBitFile, on files in a
 * temporary folder. The chunk tests describe the expected layout with their own helpers, Le32 and
 * Chunk, and either compare a whole written file with it through Get or place such bytes with Put
 * and read them back. Writers live in inner blocks, because the file is complete only once Close
 * or the destructor has ended the chunks still open and filled in their lengths.
 */
#include "groundwork/file/bitfile.h"
#include "groundwork/file/xiff.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <cstring>
#include <gtest/gtest.h>

using XiffTest = TempFolder;

namespace {

std::string Le32(uint32_t v)
{
    return std::string { static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
        static_cast<char>(v >> 24) };
}

// The length counts the data alone, not the name, its zero byte or the length field: Chunk("A",
// "abc") takes 1 + 1 + 4 + 3 = 9 bytes, and a parent counts all nine.
std::string Chunk(std::string const& name, std::string const& data)
{
    return name + std::string(1, '\0') + Le32(static_cast<uint32_t>(data.size())) + data;
}

} // namespace

TEST_F(XiffTest, WrittenChunksGetTheirLengths)
{
    std::string const name = At("a.xiff");
    {
        CXIFF file;
        ASSERT_TRUE(file.Open(name.c_str(), XFILE_WRITE));
        ASSERT_EQ(file.AddChunk("A", 0), 1);
        ASSERT_EQ(file.Write("abc", 3), 1);
        ASSERT_EQ(file.EndChunk(), 1);
        file.Close();
    }
    EXPECT_EQ(Get(name), Chunk("XIFF", Chunk("A", "abc")));

    // Nested, big-endian, and left open for Close (and the destructor) to end.
    {
        CXIFF file;
        ASSERT_TRUE(file.Open(name.c_str(), XFILE_WRITE | XFILE_BIGENDIAN));
        ASSERT_EQ(file.AddChunk("Outer", 0), 1);
        ASSERT_EQ(file.AddChunk("In", 0), 1);
        ASSERT_EQ(file.WriteLong(7), 1);
        EXPECT_EQ(file.GetLevel(), 3);
    }
    std::string const bytes = Get(name);
    // Each header is a name with its zero byte plus four length bytes, so the lengths stand at 5,
    // 9 + 6 = 15 and 19 + 3 = 22, and the long fills the last four of the 30 bytes.
    ASSERT_EQ(bytes.size(), 5u + 4 + 6 + 4 + 3 + 4 + 4);
    EXPECT_EQ(bytes.substr(5, 4), std::string("\0\0\0\x15", 4)); // 6 + 4 + 3 + 4 + 4 = 21
    EXPECT_EQ(bytes.substr(15, 4), std::string("\0\0\0\x0b", 4));
    EXPECT_EQ(bytes.substr(22, 4), std::string("\0\0\0\x04", 4));
}

TEST_F(XiffTest, ReadingFindsEntersAndStaysInsideItsChunk)
{
    std::string const inner = Chunk("X", "1") + Chunk("Y", "22");
    Put(At("r.xiff"), Chunk("XIFF", Chunk("First", "abc") + Chunk("Group", inner) + Chunk("Last", "zz")));
    CXIFF file;
    ASSERT_TRUE(file.Open(At("r.xiff").c_str(), XFILE_READ | XFILE_LITTLEENDIAN));
    int32_t length = 0;
    ASSERT_EQ(file.FindChunk("Last", &length, 0), 1);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(file.FindChunk("Las", &length, 0), 0);
    EXPECT_EQ(file.FindChunk("LastX", &length, 0), 0);
    ASSERT_EQ(file.FindChunk("Group", &length, 0), 1);
    EXPECT_EQ(length, static_cast<int32_t>(inner.size()));
    ASSERT_EQ(file.EnterChunk(), 1);
    uint32_t size = 0;
    ASSERT_EQ(file.GetSize(&size), 1);
    EXPECT_EQ(size, inner.size());
    ASSERT_EQ(file.FindChunk("Y", &length, 0), 1);
    ASSERT_EQ(file.EnterChunk(), 1);
    char data[2];
    ASSERT_EQ(file.Read(data, 2), 1);
    EXPECT_EQ(std::string(data, 2), "22");
    ASSERT_EQ(file.ExitChunk(), 1);
    // "Last" lies in the parent: the search must not run into it.
    EXPECT_EQ(file.FindChunk("Last", &length, 0), 0);
    ASSERT_EQ(file.FirstChunk(), 1);
    // Group holds two chunks: after FirstChunk, NextChunk succeeds once for each of them and fails
    // on the third call.
    ASSERT_EQ(file.NextChunk(), 1);
    ASSERT_EQ(file.NextChunk(), 1);
    EXPECT_EQ(file.NextChunk(), 0);
    ASSERT_EQ(file.ExitChunk(), 1);
    ASSERT_EQ(file.FindChunk("Last", &length, 0), 1);
    // This leaves "XIFF" itself, which Open had entered, so no level remains for the next call.
    ASSERT_EQ(file.ExitChunk(), 1);
    EXPECT_EQ(file.ExitChunk(), 0);
}

TEST_F(XiffTest, BrokenFilesFailCleanly)
{
    // The counts passed to std::string keep the zero bytes inside the literals. The length f0 ff
    // ff ff is -16 as a signed number, which would lead a reader that added it to its position
    // backwards instead of on to "B".
    struct Case {
        char const* what;
        std::string bytes;
    } const cases[] = {
        { "not a XIFF file", Chunk("RIFF", "") },
        { "empty", "" },
        { "cut in the name", std::string("XI") },
        { "cut in the length", std::string("XIFF\0\x04", 6) },
        { "child longer than parent", Chunk("XIFF", std::string("A\0\xff\xff\xff\x7f", 6)) },
        { "negative length", Chunk("XIFF", std::string("A\0\xf0\xff\xff\xff", 6) + Chunk("B", "")) },
    };
    for (auto const& c : cases) {
        Put(At("bad.xiff"), c.bytes);
        CXIFF file;
        // Open may refuse a file outright; one that it accepts must still yield no chunk.
        if (!file.Open(At("bad.xiff").c_str(), XFILE_READ))
            continue;
        EXPECT_EQ(file.FindChunk("B", nullptr, 0), 0) << c.what;
        ASSERT_EQ(file.FirstChunk(), 1);
        EXPECT_EQ(file.EnterChunk(), 0) << c.what;
    }
    ox::log::CaptureSink sink;
    Put(At("riff"), Chunk("RIFF", ""));
    CXIFF file;
    EXPECT_FALSE(file.Open(At("riff").c_str(), XFILE_READ));
    EXPECT_TRUE(sink.Contains(std::string(1, '"').append(At("riff")).append("\" isnt a XIFF file")));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(XiffTest, NestingStopsAtFifteenLevels)
{
    CXIFF file;
    ASSERT_TRUE(file.Open(At("deep.xiff").c_str(), XFILE_WRITE));
    int32_t added = 0;
    while (file.AddChunk("L", 0) == 1)
        ++added;
    EXPECT_EQ(added, 14); // "XIFF" is the first of the fifteen
    file.Close();
    CXIFF reader;
    ASSERT_TRUE(reader.Open(At("deep.xiff").c_str(), XFILE_READ));
    // Without a search in between, each call enters a child of the current chunk, so 14 calls
    // below "XIFF" reach level 15 and the innermost chunk has nothing left to enter.
    while (reader.EnterChunk() == 1) { }
    EXPECT_EQ(reader.GetLevel(), 15);
}

TEST_F(XiffTest, AppendStartsAnEmptyFileOnly)
{
    Put(At("app.xiff"), "");
    {
        CXIFF file;
        ASSERT_TRUE(file.Open(At("app.xiff").c_str(), XFILE_APPEND));
    }
    EXPECT_EQ(Get(At("app.xiff")), Chunk("XIFF", ""));
    {
        CXIFF file;
        ASSERT_TRUE(file.Open(At("app.xiff").c_str(), XFILE_APPEND));
        // A file that already has bytes gets no new "XIFF" chunk, so "More" lands beside the first
        // one instead of inside it.
        EXPECT_EQ(file.GetLevel(), 0);
        ASSERT_EQ(file.AddChunk("More", 0), 1);
        ASSERT_EQ(file.Write("m", 1), 1);
    }
    EXPECT_EQ(Get(At("app.xiff")), Chunk("XIFF", "") + Chunk("More", "m"));
    CXIFF missing;
    ASSERT_TRUE(missing.Open(At("new.xiff").c_str(), XFILE_APPEND));
}

using BitFileTest = TempFolder;

TEST_F(BitFileTest, BitsGoMostSignificantFirst)
{
    std::string const name = At("bits.bin");
    {
        CBitFile file;
        ASSERT_TRUE(file.Open(name.c_str(), XFILE_WRITE));
        file.WriteBit(1);
        file.WriteBit(0);
        file.WriteBit(1);
        ASSERT_EQ(file.FlushBits(), 1);
        ASSERT_EQ(file.WriteBits(0x1234, 16), 1);
        ASSERT_EQ(file.WriteBits(0x5, 3), 1);
        // Drops the three bits still waiting, which is why they are missing from the file;
        // FlushBits above instead padded 101 with zeros to 0xA0 and wrote it.
        file.FlushBitbuf();
        ASSERT_EQ(file.WriteBits(0xFFFFFFFFu, 40), 1); // 8 zero bits, then 32 ones
    }
    EXPECT_EQ(Get(name), std::string("\xA0\x12\x34\x00\xFF\xFF\xFF\xFF", 8));
    CBitFile file;
    ASSERT_TRUE(file.Open(name.c_str(), XFILE_READ));
    EXPECT_EQ(file.ReadBits(3), 5);
    EXPECT_EQ(file.ReadBits(5), 0);
    EXPECT_EQ(file.ReadBits(16), 0x1234);
    EXPECT_EQ(file.ReadBits(0), 0);
    EXPECT_EQ(file.ReadBits(8), 0);
    // Sixteen one bits come back as a signed 16-bit value, so 0xFFFF reads as -1 rather than
    // 65535.
    EXPECT_EQ(file.ReadBits(16), -1);
    EXPECT_EQ(file.ReadBits(16), -1);
    EXPECT_EQ(file.ReadBit(), 0); // past the end
    EXPECT_EQ(file.IsEndOfFile(), 1);
}
