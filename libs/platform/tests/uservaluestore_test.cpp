/*
 * Tests a store of named values kept in one text file per registry-like path, below the user's
 * configuration folder. The fixture points XDG_CONFIG_HOME into a scratch folder before a test
 * makes its stores, and restores it afterwards. The tests follow values through Set, the file and
 * Get, check that file and folders are private, and check that a refused path, folder or file is
 * left untouched. The last test needs no files: it feeds text straight to Parse.
 */
#include "platform/file/uservaluestore.h"

#include "groundwork/testing/scratchfolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the permission bits of a path, or 0 when stat fails, which matches none of the modes
// expected here.
unsigned ModeOf(std::string const& path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

// Points the per-user configuration folder into a scratch folder for the test.
class UserValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied before setenv, which may make the old pointer invalid. m_had tells a
        // variable that was unset from one set to nothing.
        if (char const* old = std::getenv("XDG_CONFIG_HOME"))
            m_saved = old, m_had = true;
        setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
        // With no mask, private modes can only come from the store itself, not from the settings
        // of whoever runs the test.
        m_saveMask = umask(0);
    }
    void TearDown() override
    {
        umask(m_saveMask);
        if (m_had)
            setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    ScratchFolder m_folder;
    std::string m_saved;
    bool m_had { false };
    mode_t m_saveMask { 0 };
};

} // namespace

TEST_F(UserValueStoreTest, ValuesRoundTripInAPrivateFileBelowTheRegistryPath)
{
    platform::UserValueStore store("Software\\Didiru/Casino");
    ASSERT_TRUE(store.IsValid());
    // Both kinds of slash separate folders, and the last part names the file.
    std::string const file = m_folder / "config/Didiru/Software/Didiru/Casino.values";
    EXPECT_EQ(store.FilePath(), file);
    std::string value;
    EXPECT_FALSE(store.Get("Username", value));
    EXPECT_FALSE(store.Delete("Username")); // no store yet

    // Each piece would damage a plain name=value line: line ends, "=", a backslash before an n
    // that is no newline, and a backslash at the very end.
    std::string const awkward = "line 1\nline 2\r\n a=b \\n \\ end\\";
    ASSERT_TRUE(store.Set("Username", "bob"));
    ASSERT_TRUE(store.Set("Pass=word", awkward));
    ASSERT_TRUE(store.Set("Username", "alice"));
    EXPECT_TRUE(store.Get("Username", value));
    EXPECT_EQ(value, "alice");
    // A second store, its path spelled with slashes only, reads what the first wrote, so the value
    // comes from the file and not from the object.
    EXPECT_TRUE(platform::UserValueStore("Software/Didiru/Casino").Get("Pass=word", value));
    EXPECT_EQ(value, awkward);
    EXPECT_TRUE(store.Set("Empty", ""));
    EXPECT_TRUE(store.Get("Empty", value));
    EXPECT_EQ(value, "");

    EXPECT_EQ(ModeOf(file), 0600u);
    for (char const* folder : { "config", "config/Didiru", "config/Didiru/Software", "config/Didiru/Software/Didiru" })
        EXPECT_EQ(ModeOf(m_folder / folder), 0700u) << folder;

    EXPECT_TRUE(store.Delete("Username"));
    EXPECT_FALSE(store.Get("Username", value));
    EXPECT_TRUE(store.Delete("Username")); // the store exists; the value is gone already
    EXPECT_TRUE(store.Get("Pass=word", value));
    EXPECT_FALSE(store.Set("Nul", std::string("a\0b", 3)));
}

// The store's own folders are private whatever made them first: an open
// one of the user's is closed again; a link or someone else's is refused.
TEST_F(UserValueStoreTest, ExistingStoreFoldersAreMadePrivateOrRefused)
{
    std::filesystem::path const open = m_folder / "config/Didiru/Software";
    // The configuration folder itself is private: as root, one that anybody
    // may change would not be taken at all.
    std::filesystem::create_directory(m_folder / "config");
    chmod((m_folder / "config").c_str(), 0700);
    std::filesystem::create_directories(open);
    chmod(open.c_str(), 0777);
    platform::UserValueStore store("Software\\Casino");
    ASSERT_TRUE(store.Set("Username", "bob"));
    // A folder that was open to everybody is narrowed by Set, not merely accepted.
    EXPECT_EQ(ModeOf(open), 0700u);

    std::filesystem::create_directories(m_folder / "elsewhere");
    std::filesystem::create_directory_symlink(m_folder / "elsewhere", m_folder / "config/Didiru/Linked");
    // The link leads to a folder of the same user and is refused all the same; the empty target
    // shows that nothing was written through it.
    EXPECT_FALSE(platform::UserValueStore("Linked\\Casino").Set("Username", "eve"));
    EXPECT_TRUE(std::filesystem::is_empty(m_folder / "elsewhere"));

    // Only root can give a folder to another account, so this part is left out for others.
    if (geteuid() == 0) {
        std::filesystem::path const foreign = m_folder / "config/Didiru/Foreign";
        std::filesystem::create_directories(foreign);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(platform::UserValueStore("Foreign\\Casino").Set("Username", "eve"));
        EXPECT_FALSE(std::filesystem::exists(foreign / "Casino.values"));
    }
}

TEST_F(UserValueStoreTest, UnsafePathsNameNoStore)
{
    // These would climb out, start at the root, or contain an empty or "." part, as "Software\\x"
    // and "a/./b" do.
    for (char const* path :
        { "", "..", "Software\\..\\..\\x", "/etc/x", "\\x", "Software\\\\x", "Software\\", "a/./b" }) {
        platform::UserValueStore store(path);
        EXPECT_FALSE(store.IsValid()) << path;
        EXPECT_FALSE(store.Set("Username", "bob")) << path;
        std::string value;
        EXPECT_FALSE(store.Get("Username", value)) << path;
    }
    // Not even the configuration folder was made for a refused path.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "config"));
}

TEST_F(UserValueStoreTest, AnUnreadableStoreIsNeitherReadNorOverwritten)
{
    platform::UserValueStore store("Software\\Didiru");
    ASSERT_TRUE(store.Set("Username", "bob"));
    // One byte over the limit. The size checked at the end shows that Set left the file alone: a
    // rewrite with one short value would have shrunk it.
    std::filesystem::resize_file(store.FilePath(), platform::UserValueStore::kMaxFileSize + 1);
    std::string value;
    EXPECT_FALSE(store.Get("Username", value));
    EXPECT_FALSE(store.Set("Username", "eve"));
    EXPECT_EQ(std::filesystem::file_size(store.FilePath()), platform::UserValueStore::kMaxFileSize + 1);
}

TEST(UserValueStoreFormat, DamagedLinesAreSkipped)
{
    auto const values = platform::UserValueStore::Parse(
        "a=1\nno separator\n=nameless\nb=bad \\q escape\nc=trailing\\\nd=x=y\r\na=2\n\ne=\\=\\\\\\n");
    platform::UserValueStore::Values const expected { { "a", "2" }, { "d", "x=y\r" }, { "e", "=\\\n" } };
    EXPECT_EQ(values, expected);
    EXPECT_EQ(platform::UserValueStore::Parse(platform::UserValueStore::Format(values)), values);
}
