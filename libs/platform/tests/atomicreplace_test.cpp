/*
 * Checks that replacing a file swaps in the complete new content under private permissions, and
 * that a native file honours its creation access, sync and resize calls. Each test works in a
 * ScratchFolder of its own, so it can judge the folder by everything that lies in it.
 */
#include "platform/file/atomicreplace.h"
#include "platform/file/nativefile.h"

#include "groundwork/testing/scratchfolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// The permission bits without the file type. A file that cannot be examined gives 0, which fails a
// comparison with 0600 or 0666.
unsigned ModeOf(std::string const& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

// Sets the umask for the scope so that modes show what the code asked for.
struct Umask {
    // The mask belongs to the whole process, so the previous one is kept and put back when the
    // scope ends.
    explicit Umask(mode_t mask) { m_saved = umask(mask); }
    ~Umask() { umask(m_saved); }
    mode_t m_saved;
};

} // namespace

TEST(PlatformAtomicReplace, NewContentWholeAndPrivateWithNoLeftovers)
{
    ScratchFolder folder;
    Umask open(0);
    std::string const path = folder / "c2user.db";
    ASSERT_TRUE(platform::ReplaceFileAtomically(path, "old", 3));
    // A reader that opened the old file keeps reading the old bytes.
    platform::NativeFile reader;
    ASSERT_TRUE(reader.Open(path, true, false, platform::NativeFile::Disposition::OpenExisting, false));
    ASSERT_TRUE(platform::ReplaceFileAtomically(path, "newer", 5));
    EXPECT_TRUE(platform::ReplaceFileAtomically(folder / "empty", "", 0));

    char buffer[8] = {};
    uint32_t done = 0;
    // Had the replacement written into the existing file, this reader would get "newer" here.
    ASSERT_TRUE(reader.Read(buffer, sizeof buffer, done));
    EXPECT_EQ(std::string(buffer, done), "old");
    EXPECT_EQ(ScratchFolder::Read(path), "newer");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(std::filesystem::file_size(folder / "empty"), 0u);
    size_t entries = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    // Two files were asked for, c2user.db and empty; a third entry would be a temporary file left
    // behind.
    EXPECT_EQ(entries, 2u);
}

TEST(PlatformAtomicReplace, MissingFolderFailsAndCreatesNothing)
{
    ScratchFolder folder;
    EXPECT_FALSE(platform::ReplaceFileAtomically(folder / "missing/c2user.db", "x", 1));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(PlatformNativeFile, PrivateCreationSyncAndSetSize)
{
    ScratchFolder folder;
    Umask open(0);
    platform::NativeFile file;
    using D = platform::NativeFile::Disposition;
    ASSERT_TRUE(file.Open(folder / "private", true, true, D::OpenAlways, false, platform::NativeFile::Access::Private));
    // Opened like the first file but without Access::Private, so the two modes checked below
    // differ through that argument alone.
    platform::NativeFile shared;
    ASSERT_TRUE(shared.Open(folder / "shared", true, true, D::OpenAlways, false));
    EXPECT_EQ(ModeOf(folder / "private"), 0600u);
    EXPECT_EQ(ModeOf(folder / "shared"), 0666u);

    uint32_t done = 0;
    ASSERT_TRUE(file.Write("0123456789", 10, done));
    EXPECT_TRUE(file.DataSync());
    // Cuts the ten bytes to four; the size is then checked through the open file and the content
    // through the path.
    ASSERT_TRUE(file.SetSize(4));
    uint64_t size = 0;
    ASSERT_TRUE(file.GetSize(size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(ScratchFolder::Read(folder / "private"), "0123");
    file.Close();
    // After Close both calls have to report failure.
    EXPECT_FALSE(file.DataSync());
    EXPECT_FALSE(file.SetSize(0));
}
