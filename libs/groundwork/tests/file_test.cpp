/*
 * Exercises CFile: typed values in both byte orders, a window onto part of a file, line reading
 * and printing, and the way names are resolved. Relative names are looked up without regard to
 * case and with either slash; while relocation is on, writes go to a second folder tree and reads
 * prefer a copy there over the installed file. The fixture supplies both trees below one temporary
 * root, with Put and Get acting on the disk directly so that results are checked independently of
 * CFile.
 */
#include "groundwork/file/file.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <cstring>
#include <gtest/gtest.h>

using CFileTest = TempFolder;

TEST_F(CFileTest, OpenNeedsAnAccessBit)
{
    Put(At("f.bin"), "x");
    CFile file;
    EXPECT_FALSE(file.Open(At("f.bin").c_str(), 0));
    // Byte order flags alone do not say whether to read or write, so they are refused just like 0.
    EXPECT_FALSE(file.Open(At("f.bin").c_str(), XFILE_LITTLEENDIAN | XFILE_BIGENDIAN));
    EXPECT_FALSE(file.Open("", XFILE_READ));
    EXPECT_FALSE(file.Open(At("missing").c_str(), XFILE_READ));
    EXPECT_EQ(file.Read(nullptr, 1), 0); // closed: fails quietly
    EXPECT_TRUE(file.Open(At("f.bin").c_str(), XFILE_READ));
}

TEST_F(CFileTest, TypedValuesInBothByteOrders)
{
    // The two bytes are how 0x0102 must lie on disk. Without a byte order flag the result is
    // little-endian.
    struct Case {
        int32_t flags;
        unsigned char word[2];
    } const cases[] = {
        { XFILE_BIGENDIAN, { 0x01, 0x02 } },
        { XFILE_LITTLEENDIAN, { 0x02, 0x01 } },
        { 0, { 0x02, 0x01 } },
    };
    for (auto const& c : cases) {
        std::string const name = At("typed.bin");
        {
            // The scope closes the file, so that everything is on disk before Get reads it.
            CFile file;
            ASSERT_TRUE(file.Open(name.c_str(), XFILE_WRITE | c.flags));
            EXPECT_EQ(file.WriteWord(0x0102), 1);
            EXPECT_EQ(file.WriteLong(-2), 1);
            EXPECT_EQ(file.WriteFloat(1.5f), 1);
            EXPECT_EQ(file.WriteDouble(-0.25), 1);
            EXPECT_EQ(file.WriteByte(-3), 1);
        }
        std::string const bytes = Get(name);
        // 2 for the word, 4 for the long, 4 for the float, 8 for the double and 1 for the byte.
        // Nothing marks the types, so the reads below must follow the same order.
        ASSERT_EQ(bytes.size(), 19u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), c.word[0]) << c.flags;
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]), c.word[1]) << c.flags;
        CFile file;
        ASSERT_TRUE(file.Open(name.c_str(), XFILE_READ | c.flags));
        int16_t word = 0;
        int32_t value = 0;
        float single = 0;
        double dbl = 0;
        signed char byte = 0;
        EXPECT_EQ(file.ReadWord(&word), 1);
        EXPECT_EQ(file.ReadLong(&value), 1);
        EXPECT_EQ(file.ReadFloat(&single), 1);
        EXPECT_EQ(file.ReadDouble(&dbl), 1);
        EXPECT_EQ(file.ReadByte(&byte), 1);
        EXPECT_EQ(word, 0x0102);
        EXPECT_EQ(value, -2);
        EXPECT_EQ(single, 1.5f);
        EXPECT_EQ(dbl, -0.25);
        EXPECT_EQ(byte, -3);
    }
}

TEST_F(CFileTest, BoundsWindowShiftsSeeksPositionsAndSize)
{
    // Each byte holds the low eight bits of its own offset, so a byte read back tells where the
    // read took place.
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    Put(At("window.bin"), bytes);
    CFile file;
    ASSERT_TRUE(file.Open(At("window.bin").c_str(), XFILE_READ));
    // The window covers offsets 100 to 149. Positions count from its start unless XSEEK_ABSOLUTE
    // is given, so its end is 50 relative and 150 absolute.
    file.SetFileBounds(100, 50);
    uint32_t position = 0;
    signed char byte = 0;

    ASSERT_EQ(file.Seek(0, XSEEK_START), 1);
    ASSERT_EQ(file.GetPos(&position, XSEEK_ABSOLUTE), 1);
    EXPECT_EQ(position, 100u);
    ASSERT_EQ(file.Seek(0, XSEEK_END), 1);
    ASSERT_EQ(file.GetPos(&position, 0), 1);
    EXPECT_EQ(position, 50u);
    ASSERT_EQ(file.GetPos(&position, XSEEK_ABSOLUTE), 1);
    EXPECT_EQ(position, 150u);
    uint32_t size = 0;
    ASSERT_EQ(file.GetSize(&size), 1);
    EXPECT_EQ(size, 50u);
    ASSERT_EQ(file.GetPos(&position, 0), 1);
    EXPECT_EQ(position, 50u); // GetSize puts the position back
    // An absolute seek ignores the window and reaches the real first byte, which lies outside it.
    ASSERT_EQ(file.Seek(0, XSEEK_START | XSEEK_ABSOLUTE), 1);
    ASSERT_EQ(file.ReadByte(&byte), 1);
    EXPECT_EQ(byte, 0);
    // One before the window's end is offset 149, and reading it moves on to 150.
    ASSERT_EQ(file.Seek(-1, XSEEK_END), 1);
    ASSERT_EQ(file.ReadByte(&byte), 1);
    EXPECT_EQ(byte, static_cast<signed char>(149));
    // From 150 two further is 152. The read succeeds although that is past the window: the bounds
    // shift positions and sizes but do not limit reading.
    ASSERT_EQ(file.Seek(2, XSEEK_CURRENT), 1);
    ASSERT_EQ(file.ReadByte(&byte), 1);
    EXPECT_EQ(byte, static_cast<signed char>(152));

    // A length of 0 leaves the end open: 300 bytes less the start at 100 gives 200.
    file.SetFileBounds(100, 0); // window to the real end
    ASSERT_EQ(file.GetSize(&size), 1);
    EXPECT_EQ(size, 200u);

    ox::log::CaptureSink sink;
    // 100 - 1000 lies before the start of the file, so the seek fails and is logged.
    EXPECT_EQ(file.Seek(-1000, XSEEK_START), 0);
    EXPECT_TRUE(sink.Contains("Seek error in file"));
}

TEST_F(CFileTest, EndOfFileIsQuietForBytesAndLoggedForReads)
{
    Put(At("one.bin"), "A");
    CFile file;
    ASSERT_TRUE(file.Open(At("one.bin").c_str(), XFILE_READ));
    ox::log::CaptureSink sink;
    signed char byte = 0;
    EXPECT_EQ(file.ReadByte(&byte), 1);
    // A byte read at the end just returns 0, so a loop can run until then without filling the log;
    // Read, below, logs the same condition.
    EXPECT_EQ(file.ReadByte(&byte), 0);
    EXPECT_TRUE(sink.Lines().empty());
    EXPECT_EQ(file.IsEndOfFile(), 1);
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0);
    EXPECT_TRUE(sink.Contains("system.file: CFile::Read: End of file reached. File="));
}

TEST_F(CFileTest, LinesPrintAndTheLongTextMarker)
{
    std::string const name = At("text.txt");
    {
        CFile file;
        ASSERT_TRUE(file.Open(name.c_str(), XFILE_WRITE));
        EXPECT_EQ(file.Print("%d %s %.1f\n", 7, "seven", 7.5), 1);
        std::string const medium(5000, 'm'); // beyond a 1,024-byte formatting buffer
        EXPECT_EQ(file.Print("%s\n", medium.c_str()), 1);
        // One character past 10,000 is too long: Print still returns 1 but writes a marker line in
        // place of the text.
        std::string const huge(10001, 'h');
        EXPECT_EQ(file.Print("%s", huge.c_str()), 1);
    }
    CFile file;
    ASSERT_TRUE(file.Open(name.c_str(), XFILE_READ));
    // Large enough for the 5,000 characters of the second line with its line end, so it arrives in
    // one call.
    char line[8192];
    EXPECT_EQ(file.ReadString(line, sizeof line), 12);
    EXPECT_STREQ(line, "7 seven 7.5\n");
    EXPECT_EQ(file.ReadString(line, sizeof line), 5001);
    // The marker is 24 characters and a line end of its own, as the "%s" above had none.
    EXPECT_EQ(file.ReadString(line, sizeof line), 25);
    EXPECT_STREQ(line, "**** STRING TO LONG ****\n");
    EXPECT_EQ(file.ReadString(line, sizeof line), 0);
}

TEST_F(CFileTest, MixedCaseNamesOpenWithBackslashes)
{
    Put(At("install/Data/Button.PNG"), "png");
    CFile file;
    ASSERT_TRUE(file.Open("data\\button.png", XFILE_READ));
    char buffer[3];
    // Read returns 1 for success, not the number of bytes.
    ASSERT_EQ(file.Read(buffer, 3), 1);
    EXPECT_EQ(std::string(buffer, 3), "png");
    CFile absolute;
    ASSERT_TRUE(absolute.Open((m_root.string() + "\\INSTALL\\data\\BUTTON.png").c_str(), XFILE_READ));
    // GetFileName gives the name as spelled on disk, not as it was asked for.
    EXPECT_EQ(std::string(absolute.GetFileName()), At("install/Data/Button.PNG"));
}

TEST_F(CFileTest, RelocationReadsFallBackWritesLandThereAppendCopiesFirst)
{
    Put(At("install/data/x.cfg"), "install");
    {
        // No relocated copy exists yet, so the read falls back to the installed file, and the name
        // stays relative with its backslash turned.
        CFile file;
        ASSERT_TRUE(file.Open("data\\x.cfg", XFILE_READ));
        EXPECT_EQ(std::string(file.GetFileName()), "data/x.cfg");
    }
    {
        CFile file;
        // Appending must not touch the installed file, so its content is first copied to the
        // relocated place: "install" and then "+more".
        ASSERT_TRUE(file.Open("data/x.cfg", XFILE_APPEND));
        EXPECT_EQ(file.Write("+more", 5), 1);
    }
    EXPECT_EQ(Get(Relocated("data/x.cfg")), "install+more");
    EXPECT_EQ(Get(At("install/data/x.cfg")), "install");
    {
        // The same name now finds the relocated copy, which takes precedence over the installed
        // one.
        CFile file;
        ASSERT_TRUE(file.Open("data/x.cfg", XFILE_READ));
        EXPECT_EQ(std::string(file.GetFileName()), Relocated("data/x.cfg"));
    }
    {
        CFile file;
        // The folders new/deep are made in the relocated tree without XFILE_CREATEFOLDERS being
        // given.
        ASSERT_TRUE(file.Open("new/deep/y.cfg", XFILE_WRITE));
        EXPECT_EQ(file.Write("w", 1), 1);
    }
    EXPECT_EQ(Get(Relocated("new/deep/y.cfg")), "w");
    EXPECT_FALSE(std::filesystem::exists(At("install/new")));

    Put(At("install/rw.cfg"), "abc");
    {
        CFile file;
        // Opening for both also copies first, but starts at position 0 and does not empty the
        // file, so "X" replaces the "a".
        ASSERT_TRUE(file.Open("rw.cfg", XFILE_READWRITE));
        EXPECT_EQ(file.Write("X", 1), 1);
    }
    EXPECT_EQ(Get(Relocated("rw.cfg")), "Xbc");

    // Absolute names and names with a drive letter are never relocated.
    CFile file;
    ASSERT_TRUE(file.Open(At("abs.cfg").c_str(), XFILE_WRITE));
    EXPECT_EQ(std::string(file.GetFileName()), At("abs.cfg"));
}

TEST_F(CFileTest, RelocatedPathsStayBelowTheDataRootAndReadingCreatesNoFolders)
{
    namespace fs = std::filesystem;
    // Up from the installation folder, still below the data root.
    {
        CFile file;
        ASSERT_TRUE(file.Open("../sibling/./z.cfg", XFILE_WRITE));
        // The relocated name is the data root followed by the full path of the target, with ".."
        // and "." already resolved.
        EXPECT_EQ(std::string(file.GetFileName()), (m_root / "relocated").string() + At("sibling/z.cfg"));
    }
    // One ".." per folder of the current directory reaches the data root
    // itself; one more leaves it: refused, nothing made.
    std::string toRoot;
    // A current directory of /tmp/t/install, for instance, has three parts and gives "../../../".
    // Empty parts are not folders and are skipped.
    for (auto const& part : fs::current_path().relative_path())
        if (!part.empty())
            toRoot += "../";
    {
        CFile file;
        ASSERT_TRUE(file.Open((toRoot + "top.cfg").c_str(), XFILE_WRITE));
        EXPECT_EQ(std::string(file.GetFileName()), At("relocated/top.cfg"));
    }
    std::string const escape = toRoot + "../";
    // The second tail first goes down into x and back up, so the check has to judge the resolved
    // path and not just its beginning.
    for (char const* tail : { "escaped.cfg", "x/../escaped.cfg" }) {
        SCOPED_TRACE(tail);
        // Reading is refused as well, with the same log line as the three ways of writing.
        for (int32_t flags : { XFILE_WRITE, XFILE_APPEND, XFILE_READWRITE, XFILE_READ }) {
            ox::log::CaptureSink sink;
            CFile file;
            EXPECT_FALSE(file.Open((escape + tail).c_str(), flags)) << flags;
            EXPECT_TRUE(sink.Contains("CFile::Open: Path leaves the relocation folder: " + escape + tail));
        }
    }
    // One level above the data root is m_root, where the file would have landed.
    EXPECT_FALSE(fs::exists(m_root / "escaped.cfg"));

    // A read of a missing file leaves no folders behind.
    CFile file;
    EXPECT_FALSE(file.Open("not/there/r.cfg", XFILE_READ));
    EXPECT_FALSE(fs::exists(Relocated("not")));
}

TEST_F(CFileTest, WithoutRelocationFolderCreationRetriesTheGivenName)
{
    platform::SetRelocationEnabledForTesting(false);
    CFile file;
    // With relocation off the name is used as given, and the missing folders make the open fail.
    // The flag then has a/b created and the open tried again, on the same object.
    EXPECT_FALSE(file.Open("a/b/c.txt", XFILE_WRITE));
    ASSERT_TRUE(file.Open("a/b/c.txt", XFILE_WRITE | XFILE_CREATEFOLDERS));
    EXPECT_EQ(std::string(file.GetFileName()), "a/b/c.txt");
    file.Close();
    EXPECT_TRUE(std::filesystem::exists(At("install/a/b/c.txt")));
    // Close also clears the name, so it has to be read before.
    EXPECT_EQ(std::string(file.GetFileName()), "");
}
