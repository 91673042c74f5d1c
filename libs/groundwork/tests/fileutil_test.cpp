/*
 * Checks the file, folder, free-space and error text helpers by calling them and comparing the
 * outcome with std::filesystem, stat, strerror or the bytes read back. Most tests work in a
 * temporary folder: At names a place inside it, Relocated the place where a relative name ends up,
 * and the current folder is its "install". Failures show as 0 or false, and in several cases as a
 * log line that a CaptureSink picks up. Some steps change state outside the test's own variables,
 * such as the relocation switch, the free space figure, errno or glb, so their order matters.
 */
#include "groundwork/container/llist.h"
#include "groundwork/core/errortext.h"
#include "groundwork/core/globals.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/file/folder.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/file/filesystem.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using FileUtil = TempFolder;

TEST_F(FileUtil, WholeFilesThroughRelocation)
{
    EXPECT_EQ(xFileExists("data/a.bin"), 0);
    EXPECT_EQ(xFileExists(""), 0);
    ASSERT_EQ(xWriteFile("a.bin", "12345", 5), 1);
    EXPECT_EQ(Get(Relocated("a.bin")), "12345");
    // The file was written as a.bin, so the lookup has to ignore case.
    EXPECT_EQ(xFileExists("A.BIN"), 1);
    uint32_t size = 0;
    ASSERT_EQ(xFileSize("a.bin", &size), 1);
    EXPECT_EQ(size, 5u);
    char buffer[5];
    ASSERT_EQ(xReadFile("a.bin", buffer, 5), 1);
    EXPECT_EQ(std::string(buffer, 5), "12345");
    // Asking for 6 bytes of a 5-byte file is a failure, not a short read.
    EXPECT_EQ(xReadFile("a.bin", buffer, 6), 0);

    // The target comes first and the source second, here and in xFileRename. Neither copies nor
    // copies/deep exists yet, so the copy has to create them.
    ASSERT_EQ(xCopyFile(At("copies/deep/b.bin").c_str(), "a.bin"), 1);
    EXPECT_EQ(Get(At("copies/deep/b.bin")), "12345");
    ASSERT_EQ(xFileRename(At("copies/c.bin").c_str(), At("copies/deep/b.bin").c_str()), 1);
    EXPECT_EQ(xFileExists(At("copies/c.bin").c_str()), 1);

    EXPECT_EQ(xFileDelete("a.bin"), 1);
    EXPECT_FALSE(std::filesystem::exists(Relocated("a.bin")));
    EXPECT_EQ(xFileDelete("a.bin"), 0); // missing, relocation on
    platform::SetRelocationEnabledForTesting(false);
    EXPECT_EQ(xFileDelete("a.bin"), 1); // missing, relocation off
}

TEST_F(FileUtil, CopiesWholeFilesOrLeavesNoTarget)
{
    // Larger than any one piece of the copy, and no multiple of a page.
    std::string bytes(3 * 1024 * 1024 + 4097, '\0');
    // i * 131 alone repeats every 256 bytes, which would make all pages equal. Adding i / 4096
    // shifts each page by one: byte 0 is 0 and byte 4096 is 1, so a piece landing one page off is
    // noticed.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + i / 4096);
    Put(At("big.bin"), bytes);
    Put(At("empty.bin"), "");
    Put(At("old.bin"), "an older, longer file");
    struct Case {
        char const* from;
        char const* to;
        std::string expected;
    };
    // The order counts for old.bin: the third case fills it with the big content, and the fourth
    // must then cut it down to nothing, which fails if old bytes survive a shorter copy.
    for (Case const& c : { Case { "big.bin", "out/deep/big.bin", bytes }, Case { "empty.bin", "out/empty.bin", "" },
             Case { "big.bin", "old.bin", bytes }, Case { "empty.bin", "old.bin", "" } }) {
        ASSERT_EQ(xCopyFile(At(c.to).c_str(), At(c.from).c_str()), 1) << c.from << " to " << c.to;
        EXPECT_EQ(Get(At(c.to)), c.expected) << c.from << " to " << c.to;
    }

    // A source that opens but cannot be read (a folder): no copy is left.
    std::filesystem::create_directories(At("folder"));
    ox::log::CaptureSink sink;
    EXPECT_EQ(xCopyFile(At("out/part.bin").c_str(), At("folder").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(At("out/part.bin")));
    // Only the fixed part is compared; the reason after the last colon is left open.
    EXPECT_TRUE(sink.Contains("xCopyFile: Unable to copy " + At("folder") + " to " + At("out/part.bin") + ": "));
    EXPECT_EQ(xCopyFile(At("out/none.bin").c_str(), At("none.bin").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(At("out/none.bin")));
}

TEST_F(FileUtil, WritePathIsWhereCFileWrites)
{
    std::string path;
    // The backslash becomes a slash and the folder sub is made, although no file has been written
    // yet.
    ASSERT_TRUE(xWritePath("sub\\c.bin", path));
    EXPECT_EQ(path, Relocated("sub/c.bin"));
    EXPECT_TRUE(std::filesystem::is_directory(Relocated("sub")));
    ASSERT_EQ(xWriteFile("sub/c.bin", "x", 1), 1);
    EXPECT_EQ(Get(path), "x");
    // An absolute name comes back unchanged even with relocation on; with it off, a relative one
    // does too.
    ASSERT_TRUE(xWritePath(At("abs.bin").c_str(), path));
    EXPECT_EQ(path, At("abs.bin"));
    platform::SetRelocationEnabledForTesting(false);
    ASSERT_TRUE(xWritePath("d.bin", path));
    EXPECT_EQ(path, "d.bin");
    ox::log::CaptureSink sink;
    EXPECT_FALSE(xWritePath("", path));
}

TEST_F(FileUtil, LastWriteTimeHalvesAndReadOnly)
{
    Put(At("t.txt"), "t");
    uint32_t low = 0;
    uint32_t high = 0;
    ASSERT_EQ(xFileGetLastWriteTime(At("t.txt").c_str(), low, high), 1);
    // One step of high is 2^32 ticks of 100 ns, about 429.5 seconds, so 0x01000000 steps are
    // roughly 228 years.
    EXPECT_GT(high, 0x01000000u); // any date after 1601 plus a few centuries
    EXPECT_EQ(xFileGetLastWriteTime(At("none").c_str(), low, high), 0);

    // Mode 0444 clears the owner's write bit, so finding S_IWUSR later proves that the call set
    // it.
    chmod(At("t.txt").c_str(), 0444);
    xRemoveReadOnly(At("t.txt").c_str());
    struct stat info { };
    ASSERT_EQ(stat(At("t.txt").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IWUSR);
}

TEST_F(FileUtil, CheckWritingTellsWritableFolders)
{
    EXPECT_TRUE(xCheckWriting(At("install").c_str()));
    EXPECT_FALSE(std::filesystem::exists(At("install/check.tmp")));
    EXPECT_FALSE(xCheckWriting(At("nowhere").c_str()));
}

TEST_F(FileUtil, FoldersAreCreatedOnTheWayAndRemovedDeepestFirst)
{
    ASSERT_TRUE(xCreateDirsForFile("logs/2009/x.log"));
    EXPECT_TRUE(std::filesystem::is_directory(At("install/logs/2009")));
    EXPECT_FALSE(std::filesystem::exists(At("install/logs/2009/x.log")));
    // The same folder in other case and with backslashes counts as already there.
    EXPECT_TRUE(xCreateDirsForFile("LOGS\\2009\\y.log"));
    EXPECT_TRUE(xCreateDirsForFile(At("abs/one/f")));
    EXPECT_EQ(xFolderExists(At("abs/one").c_str()), 1);
    EXPECT_EQ(xFolderExists(At("abs/none").c_str()), 0); // missing is not a folder
    EXPECT_EQ(xFolderExists(nullptr), 0);
    Put(At("plain"), "");
    // plain is a file, so no folder can be made beneath it.
    EXPECT_FALSE(xCreateDirsForFile(At("plain/sub/f")));

    std::filesystem::create_directories(At("tree/a/b"));
    std::filesystem::create_directories(At("tree/c"));
    Put(At("tree/c/file"), "f");
    ox::log::CaptureSink sink;
    // The file keeps tree/c and thus tree in place, giving 0, yet the empty branch tree/a is still
    // removed. A failed call can therefore leave the tree partly deleted.
    EXPECT_EQ(xRemoveEmptyDirectory(At("tree").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(At("tree/a")));
    EXPECT_TRUE(sink.Contains("Remove Directory " + At("tree/c") + " Failure, Reason: "));
    std::filesystem::remove(At("tree/c/file"));
    EXPECT_EQ(xRemoveEmptyDirectory(At("tree").c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(At("tree")));
}

TEST_F(FileUtil, WorkingDirectoryFunctions)
{
    char* current = xGetWorkingDirectory();
    EXPECT_EQ(std::string(current), At("install"));
    // The caller owns the returned array and must release it with delete[].
    delete[] current;
    std::filesystem::create_directories(At("Other"));
    EXPECT_EQ(xDoDirectoryExists(At("other").c_str()), 1);
    EXPECT_EQ(xDoDirectoryExists(At("none").c_str()), 0);
    ASSERT_EQ(xSys_SaveCurrDir(), 1);
    ASSERT_EQ(xSys_SetCurrDir(At("other").c_str()), 1);
    // The folder was requested as "other" but is entered under its spelling on disk.
    EXPECT_EQ(std::filesystem::current_path(), At("Other"));
    ASSERT_EQ(xSys_RestoreCurrDir(), 1);
    EXPECT_EQ(std::filesystem::current_path(), At("install"));
    ox::log::CaptureSink sink;
    EXPECT_EQ(xSys_SetCurrDir(At("none").c_str()), 0);
    EXPECT_TRUE(sink.Contains("xSys_SetCurrDir: SetCurrentDirectory failed (" + At("none") + "): "));
    EXPECT_EQ(xSetWorkingDirectory(At("Other").c_str()), 1);
}

TEST_F(FileUtil, FreeSpaceNeedsMoreThanFiftyMebibytes)
{
    uint64_t bytes = 0;
    EXPECT_TRUE(xGetFreeDiskSpace(At("install").c_str(), bytes));
    // The limit is 50 * 1024 * 1024 = 52428800 bytes, and exactly that much is still too little;
    // one byte more passes.
    platform::SetFreeDiskSpaceForTesting(52428800);
    EXPECT_FALSE(xCheckFreeSpace("install/target"));
    platform::SetFreeDiskSpaceForTesting(52428801);
    EXPECT_TRUE(xCheckFreeSpace("install/target"));
    // This is 25769803776 bytes, or 24 GiB, with the low 32 bits all zero, so the check must keep
    // the full 64-bit count to pass.
    platform::SetFreeDiskSpaceForTesting(int64_t { 6 } << 32); // wrapped to 2 GiB in 32 bits
    EXPECT_TRUE(xCheckFreeSpace(At("x").c_str()));
    platform::SetFreeDiskSpaceForTesting(-1);
}

TEST(ErrorText, NeedsTheThreadBlockForThePrefixedForm)
{
    errno = ENOENT;
    // Without the thread block this form yields an empty string, while GetOSErrnoString still
    // gives the plain system text.
    EXPECT_STREQ(Windows_GetLastErrorString(), "");
    EXPECT_EQ(GetOSErrnoString(2), std::strerror(2));
    EXPECT_EQ(GetOSErrnoString(99999), "");

    SGlobals globals;
    SGlobals* savedGlobals = glb;
    // glb points at a local object from here on, so the saved pointer has to be put back before
    // the test returns. The thread data is set up global first, then local, and taken down in
    // reverse.
    glb = &globals;
    ASSERT_EQ(xThreadLocalData_GlobalInit(), 1);
    ASSERT_EQ(xThreadLocalData_LocalInit(), 1);
    std::string const expected = std::string("OSError:") + std::strerror(2) + ":2";
    EXPECT_EQ(GetOSErrnoString(2), expected);
    errno = ENOENT;
    EXPECT_EQ(std::string(Windows_GetLastErrorString()), expected);
    // The result points into the thread's own buffer, so copy the text if it must outlive the
    // thread data.
    EXPECT_EQ(Windows_GetLastErrorString(), xThreadLocalData_Get()->textBuffer);
    errno = 99999;
    EXPECT_STREQ(Windows_GetLastErrorString(), "Unknown error");
    xThreadLocalData_LocalExit();
    xThreadLocalData_GlobalExit();
    glb = savedGlobals;
}

namespace {

// Copies the list's strings, then empties the list so that the next call starts fresh. The copying
// has to come before KillAllData.
std::vector<std::string> Texts(CLList& list)
{
    std::vector<std::string> texts;
    for (int32_t more = list.First(); more && list.Exists(); more = list.Next())
        texts.emplace_back(static_cast<char const*>(list.Get()));
    list.KillAllData();
    return texts;
}

} // namespace

TEST_F(FileUtil, FolderContentFollowsThePatternAndTheKindFlags)
{
    Put(At("data/b.txt"), "");
    Put(At("data/A.TXT"), "");
    Put(At("data/readme"), "");
    Put(At("data/.hidden"), "");
    std::filesystem::create_directories(At("data/Sub"));
    CLList list;
    std::string const folder = At("data");
    // The flags select files, folders and full paths, in that order. "*.*" also matches readme,
    // which has no dot, but .hidden is left out; the trailing backslash given is kept as the
    // separator.
    xAddFolderContent(&list, (folder + "\\").c_str(), "*.*", 1, 0, 1);
    EXPECT_EQ(Texts(list), (std::vector<std::string> { folder + "\\A.TXT", folder + "\\b.txt", folder + "\\readme" }));
    xAddFolderContent(&list, folder.c_str(), "*.*", 0, 1, 0);
    EXPECT_EQ(Texts(list), (std::vector<std::string> { "..", "Sub" }));
    // The pattern ignores case and applies to folders too, so Sub and ".." drop out. Without a
    // trailing separator a slash is added.
    xAddFolderContent(&list, folder.c_str(), "*.txt", 1, 1, 1);
    EXPECT_EQ(Texts(list), (std::vector<std::string> { folder + "/A.TXT", folder + "/b.txt" }));
    // A missing folder adds nothing, and a null list is accepted.
    xAddFolderContent(&list, At("none").c_str(), "*.*", 1, 1, 0);
    xAddFolderContent(nullptr, folder.c_str(), "*.*", 1, 1, 0);
    EXPECT_EQ(list.GetNumNodes(), 0);
    xAddDrives(&list, 'A', 'Z');
    EXPECT_EQ(Texts(list), (std::vector<std::string> { "C:\\ (Fixed Disk)" }));
}
