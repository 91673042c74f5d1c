/*
 * Builds small archives on disk, opens them through the shared file manager and compares what its
 * lookups return. Open archives belong to that one manager rather than to a test, so each test
 * closes what it opened. Lookups ignore case and consult priority archives before normal ones.
 */
#include "groundwork/archive/archive.h"
#include "groundwork/file/scramble.h"
#include "groundwork/testing/tempfolder.h"
#include "groundwork/vfs/virtualfilemanager.h"
#include "platform/system/soundmemory.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class VirtualFiles : public TempFolder {
protected:
    // An archive of stored entries (name -> bytes).
    std::string Make(std::string const& archiveName, std::vector<std::pair<std::string, std::string>> const& files)
    {
        // Each source file is written under src/ but archived under its bare name. The archive
        // object is gone by the time the caller has the path, so writing and reading do not
        // overlap.
        CArchive archive;
        EXPECT_EQ(archive.OpenNew(At(archiveName).c_str()), 1);
        for (auto const& [name, bytes] : files) {
            Put(At("src/" + name), bytes);
            EXPECT_EQ(archive.AddFile(At("src/" + name).c_str(), name.c_str(), 0, 0), 1);
        }
        return At(archiveName);
    }

    static std::string Read(std::string const& name, bool milesMemory = false)
    {
        // On success the caller owns the buffer and must free it with the counterpart of the
        // allocator it chose through the flag. The text for a failed lookup keeps a missing file
        // distinct from an empty one.
        uint8_t* data = nullptr;
        int32_t length = 0;
        if (!VirtualFileManager::Instance().GetFile(name, data, length, milesMemory))
            return "(missing)";
        std::string bytes(reinterpret_cast<char*>(data), static_cast<size_t>(length));
        if (milesMemory)
            platform::AIL_mem_free_lock(data);
        else
            delete[] data;
        return bytes;
    }
};

} // namespace

TEST_F(VirtualFiles, EachOpenHasItsCloseInWhicheverSetTheArchiveLives)
{
    auto& files = VirtualFileManager::Instance();
    std::string const a = Make("a.kpk", { { "x.txt", "from a" } });
    EXPECT_EQ(Read("x.txt"), "(missing)");
    EXPECT_FALSE(files.OpenArchive("", false));
    EXPECT_FALSE(files.OpenArchive(At("missing.kpk"), false));

    ASSERT_TRUE(files.OpenArchive(a, false));
    ASSERT_TRUE(files.OpenArchive(a, false));
    ASSERT_TRUE(files.OpenArchive(a, true)); // counted where it lives, not opened again
    // Three opens make a count of three, so after two closes the entry is still found, and the
    // third removes it. Closing does not ask which set the archive is in.
    EXPECT_TRUE(files.CloseArchive(a));
    EXPECT_TRUE(files.CloseArchive(a));
    EXPECT_TRUE(files.FileExists("X.TXT"));
    EXPECT_EQ(Read("x.TXT"), "from a");
    EXPECT_TRUE(files.CloseArchive(a));
    EXPECT_FALSE(files.FileExists("x.txt"));
    EXPECT_TRUE(files.CloseArchive(a)); // one too many changes nothing
    EXPECT_EQ(Read("x.txt"), "(missing)");
}

TEST_F(VirtualFiles, PriorityArchivesAnswerFirstAndScrambledEntriesArriveUnscrambled)
{
    auto& files = VirtualFileManager::Instance();
    Put(At("plain.bin"), "secret bytes");
    ASSERT_EQ(xCryptFile(At("plain.bin").c_str()), 1);
    std::string const scrambled = Get(At("plain.bin"));
    std::string const normal = Make("a.kpk", { { "same.txt", "normal" }, { "only.txt", "only" } });
    std::string const priority = Make("z.kpk", { { "SAME.txt", "priority" }, { "s.bin", scrambled } });
    ASSERT_TRUE(files.OpenArchive(normal, false));
    ASSERT_TRUE(files.OpenArchive(priority, true));

    EXPECT_EQ(Read("same.txt"), "priority");
    EXPECT_EQ(Read("only.txt", true), "only");
    std::string const delivered = Read("s.bin", true);
    ASSERT_EQ(delivered.size(), scrambled.size()); // the 13 marker bytes still count
    // 12 bytes of text plus the 13 byte marker make 25; the text is unscrambled and the marker is
    // delivered as it stands.
    EXPECT_EQ(delivered, "secret bytesXICRYPTEDFILE");

    // Closing the priority archive uncovers the normal entry that it was hiding.
    files.CloseArchive(priority);
    EXPECT_EQ(Read("same.txt"), "normal");
    files.CloseArchive(normal);
}
