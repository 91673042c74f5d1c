/*
 * Exercises the platform file functions against real files, folders, links and locks instead of
 * mocks. Tests that touch the disk share a fixture that supplies a fresh temporary root; the path
 * and pattern tables need none, as they work on strings alone. Files are planted with the standard
 * library or plain POSIX calls and then looked at through the platform layer, so one side checks
 * the other. The current folder, the umask, an environment variable and two testing overrides
 * belong to the whole process, so a test that changes one must put it back before the next runs.
 */
#include "platform/file/filesystem.h"
#include "platform/file/nativefile.h"
#include "platform/file/path.h"
#include "platform/file/relocation.h"
#include "platform/system/errortext.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, so files planted by one test are never
// seen by another.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, which is why the pattern is a mutable
        // string and m_root is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "platformfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Creates missing parent folders first, and truncates a file that already exists. The stream
    // is a temporary, so it is flushed and closed by the end of its statement and the text can be
    // read as soon as this returns.
    void Touch(std::string const& relative, std::string const& text = "x")
    {
        fs::path const path = m_root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Joins without looking at the disk, so tests can pass names in the wrong case or names that
    // don't exist.
    std::string At(std::string const& relative) const { return (m_root / relative).string(); }

    fs::path m_root;
};

} // namespace

// Dropping the drive doesn't make a path absolute: "C:\Games\a.txt" keeps its leading slash, while
// "c:rel\b" becomes the relative "rel/b".
TEST(PlatformPath, NormaliseTurnsBackslashesAndDropsTheDrive)
{
    struct Case {
        char const* in;
        char const* out;
    } const cases[] = {
        { "data\\x.cfg", "data/x.cfg" },
        { "C:\\Games\\a.txt", "/Games/a.txt" },
        { "c:rel\\b", "rel/b" },
        { "/abs/path", "/abs/path" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::NormalisePath(c.in), c.out) << c.in;
    EXPECT_TRUE(platform::IsAbsolutePath("\\x"));
    EXPECT_TRUE(platform::IsAbsolutePath("D:/x"));
    // A drive letter alone is not enough; a slash or backslash has to follow the colon.
    EXPECT_FALSE(platform::IsAbsolutePath("D:x"));
    EXPECT_FALSE(platform::IsAbsolutePath("data/x"));
}

TEST_F(PlatformFiles, ResolveFindsMixedCaseComponentsAndKeepsTheMissingTail)
{
    Touch("Data/Button.PNG");
    std::string const root = m_root.string();
    EXPECT_EQ(platform::ResolvePath(root + "\\data\\button.png"), root + "/Data/Button.PNG");
    // "DATA" is matched to "Data" on disk. Nothing there is called "new", so the rest is kept as
    // the caller spelled it, which lets the result name a file still to be created.
    EXPECT_EQ(platform::ResolvePath(root + "/DATA/new/file.txt"), root + "/Data/new/file.txt");
    EXPECT_EQ(platform::ResolvePath(root + "/data/"), root + "/Data/");
    // The folder as named on disk: the file is still found without regard to case.
    EXPECT_EQ(platform::ResolvePath(root + "/Data/BUTTON.png"), root + "/Data/Button.PNG");
    EXPECT_EQ(platform::ResolvePath(root + "/Data/new.png"), root + "/Data/new.png");
    // A doubled slash collapses to one, whereas the trailing slash above and the ".." below
    // survive.
    EXPECT_EQ(platform::ResolvePath(root + "//Data/button.png"), root + "/Data/Button.PNG");
    EXPECT_EQ(platform::ResolvePath(root + "/Data/.."), root + "/Data/..");
    EXPECT_TRUE(platform::FileExists(root + "/data/BUTTON.png"));
    EXPECT_TRUE(platform::FolderExists(root + "\\DATA"));
    EXPECT_FALSE(platform::FolderExists(root + "/data/button.png"));
    EXPECT_FALSE(platform::FileExists(root + "/nothere"));
}

TEST_F(PlatformFiles, ResolveWorksOnRelativePathsFromTheCurrentFolder)
{
    Touch("Sub/File.Txt");
    std::string saved;
    // The current folder is process-wide and TearDown deletes m_root, so the old one is saved here
    // and restored at the end. The checks between use EXPECT, so a mismatch still reaches the
    // restore.
    ASSERT_TRUE(platform::GetCurrentFolder(saved));
    ASSERT_TRUE(platform::SetCurrentFolder(m_root.string()));
    EXPECT_EQ(platform::ResolvePath("sub\\file.txt"), "Sub/File.Txt");
    EXPECT_EQ(platform::ResolvePath("./SUB/file.txt"), "./Sub/File.Txt");
    ASSERT_TRUE(platform::SetCurrentFolder(saved));
}

// "*.*" also accepts names without a dot, and "name.*" accepts plain "name". Letter case is
// ignored, "?" stands for exactly one character, so "file12.txt" fails "file?.txt", and the
// pattern must cover the whole name, so "abcd" fails "a*c".
TEST(PlatformPath, PatternsFollowTheDataFilesRules)
{
    struct Case {
        char const* name;
        char const* pattern;
        bool match;
    } const cases[] = {
        { "readme", "*.*", true },
        { "a.b.c", "*.*", true },
        { ".", "*.*", true },
        { "Photo.JPG", "*.jpg", true },
        { "photo.jpeg", "*.jpg", false },
        { "file1.txt", "file?.txt", true },
        { "file12.txt", "file?.txt", false },
        { "name", "name.*", true },
        { "name.x", "name.*", true },
        { "names", "name.*", false },
        { "abc", "a*c", true },
        { "abcd", "a*c", false },
        { "", "*", true },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::MatchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST_F(PlatformFiles, ListFolderMarksFoldersAndHiddenEntries)
{
    Touch("plain.txt");
    Touch("noext");
    Touch(".hidden");
    fs::create_directory(m_root / "Sub");
    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::ListFolder(m_root.string(), "*.*", entries));
    std::vector<std::string> names;
    for (auto const& e : entries) {
        names.push_back(e.name);
        EXPECT_EQ(e.isFolder, e.name == "." || e.name == ".." || e.name == "Sub") << e.name;
        EXPECT_EQ(e.isHidden, e.name == ".hidden") << e.name;
    }
    // The comparison includes order, which is by byte value: "." sorts before "S", and capitals
    // before small letters. The two dot entries are listed as folders but not as hidden, despite
    // their leading dot.
    EXPECT_EQ(names, (std::vector<std::string> { ".", "..", ".hidden", "Sub", "noext", "plain.txt" }));
    // Emptied so that the size below counts the second listing alone.
    entries.clear();
    ASSERT_TRUE(platform::ListFolder(m_root.string(), "*.TXT", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(platform::ListFolder(At("missing"), "*", entries));
}

TEST_F(PlatformFiles, FreeSpaceIsSixtyFourBitAndProbesTheNearestExistingFolder)
{
    uint64_t bytes = 0;
    ASSERT_TRUE(platform::GetFreeDiskSpace(At("not/yet/made"), bytes));
    EXPECT_GT(bytes, 0u);
    // 5 << 33 is 42,949,672,960, whose low 32 bits are all zero, so a result squeezed through 32
    // bits would come back as 0.
    platform::SetFreeDiskSpaceForTesting(int64_t { 5 } << 33);
    ASSERT_TRUE(platform::GetFreeDiskSpace(m_root.string(), bytes));
    EXPECT_EQ(bytes, uint64_t { 5 } << 33);
    platform::SetFreeDiskSpaceForTesting(-1);
}

TEST_F(PlatformFiles, LastWriteTimeCountsHundredNanosecondsSince1601)
{
    Touch("t.bin");
    // UTIME_OMIT leaves the access time alone; the second entry sets the write time to
    // 1,000,000,000 s and 123,456,789 ns after 1970.
    struct timespec const times[2] = { { 0, UTIME_OMIT }, { 1000000000, 123456789 } };
    ASSERT_EQ(utimensat(AT_FDCWD, At("t.bin").c_str(), times, 0), 0);
    uint64_t fileTime = 0;
    ASSERT_TRUE(platform::GetLastWriteTime(At("T.BIN"), fileTime));
    // 11,644,473,600 seconds lie between 1601 and 1970. The nanoseconds divide by 100 to
    // 1,234,567, dropping the last 89, for a total of 126,444,736,001,234,567.
    EXPECT_EQ(fileTime, (1000000000ull + 11644473600ull) * 10000000ull + 1234567ull);
    uint32_t low = 0;
    uint32_t high = 0;
    platform::SplitFileTime(0x0123456789ABCDEFull, low, high);
    EXPECT_EQ(low, 0x89ABCDEFu);
    EXPECT_EQ(high, 0x01234567u);
    EXPECT_FALSE(platform::GetLastWriteTime(At("gone"), fileTime));
    EXPECT_EQ(platform::LastErrorNumber(), ENOENT);
    EXPECT_FALSE(platform::ErrorDescription(ENOENT).empty());
}

TEST_F(PlatformFiles, CreatedFoldersFollowTheUmaskAndAreNeverWorldWritable)
{
    // With mask 022 a requested mode of 0777 would end as 0755. The previous mask goes back before
    // the fixture plants more files.
    mode_t const old = umask(022);
    ASSERT_TRUE(platform::CreateFolder(At("made")));
    EXPECT_TRUE(platform::CreateFolder(At("MADE"))); // already there, any case
    umask(old);
    EXPECT_EQ(fs::status(m_root / "made").permissions() & fs::perms::others_write, fs::perms::none);
    Touch("file");
    // An existing folder counts as success, but an existing plain file of that name does not.
    EXPECT_FALSE(platform::CreateFolder(At("file")));
    EXPECT_TRUE(platform::RemoveFolder(At("made")));
}

// Classic POSIX record locks belong to the process, so two handles in one process would not
// conflict through them. This test demands locks that belong to the handle.
TEST_F(PlatformFiles, TwoHandlesInOneProcessConflictOnRegionLocks)
{
    Touch("locked.bin", "0123456789");
    platform::NativeFile first;
    platform::NativeFile second;
    ASSERT_TRUE(first.Open(At("locked.bin"), true, true, platform::NativeFile::Disposition::OpenExisting, false));
    ASSERT_TRUE(second.Open(At("LOCKED.bin"), true, true, platform::NativeFile::Disposition::OpenExisting, false));
    bool wouldBlock = false;
    // Offset 4 plus length 2^64 - 5 gives 2^64 - 1, the largest end that fits in 64 bits, though
    // it is beyond a signed file offset. The range reaches far past the ten bytes in the file.
    ASSERT_TRUE(first.Lock(4, ~uint64_t { 4 }, true, false, wouldBlock));
    EXPECT_FALSE(second.Lock(100, 10, false, false, wouldBlock));
    EXPECT_TRUE(wouldBlock);
    // Bytes 0 to 3 end just before the first handle's range, so neighbours must not conflict, and
    // wouldBlock must be reset to false.
    EXPECT_TRUE(second.Lock(0, 4, true, false, wouldBlock));
    EXPECT_FALSE(wouldBlock);
    ASSERT_TRUE(first.Unlock(4, ~uint64_t { 4 }));
    EXPECT_TRUE(second.Lock(100, 10, true, false, wouldBlock));
}

TEST_F(PlatformFiles, RelocationFolderIsTheDataRootFollowedByTheCurrentFolder)
{
    std::string saved;
    ASSERT_TRUE(platform::GetCurrentFolder(saved));
    ASSERT_TRUE(platform::SetCurrentFolder(m_root.string()));
    platform::SetRelocationRootForTesting("/data/root/");
    // The root's trailing slash is dropped, because the current folder brings its own leading one.
    EXPECT_EQ(platform::RelocationFolder(), "/data/root" + m_root.string() + "/");
    platform::SetRelocationRootForTesting(nullptr);
    char const* oldData = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned. The pointer itself is
    // later tested only for null, to tell an unset variable from an empty one.
    std::string const keep = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(platform::RelocationFolder(), "/xdg/Didiru" + m_root.string() + "/");
    if (oldData)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    platform::SetRelocationRootForTesting(nullptr);
    EXPECT_TRUE(platform::IsRelocationEnabled());
    ASSERT_TRUE(platform::SetCurrentFolder(saved));
}

TEST_F(PlatformFiles, DurableChangesFlushLinkAndRenameOnlyWhatTheyName)
{
    Touch("dir/a.bin", "old");
    Touch("dir/b.bin", "new");
    EXPECT_TRUE(platform::SyncFile(At("dir/a.bin")));
    EXPECT_TRUE(platform::SyncFolder(At("dir")));
    EXPECT_TRUE(platform::SyncFileSystem(At("dir")));
    EXPECT_FALSE(platform::SyncFile(At("dir/missing")));
    EXPECT_FALSE(platform::SyncFolder(At("dir/a.bin")));

    // A hard link is the same file under a second name, and never replaces.
    ASSERT_TRUE(platform::CreateHardLink(At("dir/a.bin"), At("dir/a.backup")));
    EXPECT_EQ(fs::hard_link_count(At("dir/a.bin")), 2u);
    EXPECT_FALSE(platform::CreateHardLink(At("dir/b.bin"), At("dir/a.backup")));
    EXPECT_EQ(errno, EEXIST);

    // Renaming over keeps the linked old content under the backup name.
    ASSERT_TRUE(platform::RenameOver(At("dir/b.bin"), At("dir/a.bin")));
    std::ifstream newer(At("dir/a.bin"));
    std::ifstream older(At("dir/a.backup"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(newer), {}), "new");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "old");
    EXPECT_FALSE(platform::FileExists(At("dir/b.bin")));
}

TEST_F(PlatformFiles, RenameOverRefusesToCopyAcrossFileSystems)
{
    struct stat here {
    }, shm {};
    // A rename fails with EXDEV only between different devices, so the test is skipped where both
    // folders share one.
    if (stat("/dev/shm", &shm) != 0 || stat(m_root.c_str(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system other than the temporary folder's";
    std::string pattern = "/dev/shm/platformfs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Touch("moved.bin", "data");
    EXPECT_FALSE(platform::RenameOver(At("moved.bin"), pattern + "/moved.bin"));
    EXPECT_EQ(errno, EXDEV);
    EXPECT_TRUE(platform::FileExists(At("moved.bin")));
    EXPECT_FALSE(fs::exists(pattern + "/moved.bin"));
    EXPECT_FALSE(platform::CreateHardLink(At("moved.bin"), pattern + "/linked.bin"));
    // This folder lies outside m_root, so TearDown would not remove it.
    fs::remove_all(pattern);
}

TEST_F(PlatformFiles, ExclusiveCreateNeverFollowsALink)
{
    Touch("victim.txt", "keep");
    fs::create_symlink(At("victim.txt"), At("planted"));
    fs::create_symlink(At("nowhere.txt"), At("dangling"));
    // The name itself must be free: a link counts as taken whether or not its target exists.
    for (char const* name : { "planted", "dangling", "victim.txt" }) {
        platform::NativeFile file;
        EXPECT_FALSE(file.Open(At(name), false, true, platform::NativeFile::Disposition::CreateNew, true)) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_FALSE(fs::exists(At("nowhere.txt")));
    std::ifstream victim(At("victim.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
    platform::NativeFile fresh;
    EXPECT_TRUE(fresh.Open(At("fresh.txt"), false, true, platform::NativeFile::Disposition::CreateNew, true));
}

TEST_F(PlatformFiles, OpeningAnExistingFileTakesOnlyAPlainFileOfOneName)
{
    Touch("victim.txt", "keep");
    Touch("plain.txt", "plain");
    fs::create_symlink(At("victim.txt"), At("planted"));
    // This gives victim.txt a link count of 2, which is what the EMLINK case relies on.
    fs::create_hard_link(At("victim.txt"), At("second-name"));
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    fs::create_directories(At("folder"));
    struct Case {
        char const* name;
        int error;
    };
    // A FIFO without a writer would hold a plain open for ever.
    for (Case const c : { Case { "planted", ELOOP }, Case { "second-name", EMLINK }, Case { "fifo", EINVAL },
             Case { "folder", EISDIR }, Case { "missing", ENOENT } }) {
        platform::NativeFile file;
        EXPECT_FALSE(file.Open(At(c.name), true, true, platform::NativeFile::Disposition::OpenExistingFile, true))
            << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
        EXPECT_FALSE(file.IsOpen()) << c.name;
    }
    std::ifstream victim(At("victim.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");

    platform::NativeFile plain;
    ASSERT_TRUE(plain.Open(At("plain.txt"), true, true, platform::NativeFile::Disposition::OpenExistingFile, false));
    uint64_t size = 0;
    ASSERT_TRUE(plain.GetSize(size));
    EXPECT_EQ(size, 5u);
    uint32_t done = 0;
    // Offset 5 is the current end of "plain", so the one byte extends the file.
    EXPECT_TRUE(plain.WriteAt(5, "!", 1, done));
    EXPECT_EQ(done, 1u);
}
