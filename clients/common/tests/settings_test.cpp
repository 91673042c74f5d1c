/*
 * Tests how a user's settings text is joined with the defaults, and how a store loads, saves and
 * shares the file out among its registered objects. The merge is checked as pure text; the store
 * tests work on real files in a temporary folder. Each object reads and writes the chunk that
 * bears its name, and objects may be added before or after the load.
 */
#include "common/settings/settings.h"
#include "common/settings/settingsfilemerger.h"
#include "groundwork/file/scramble.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A settings object with one number of its own.
class Volume : public common::Settings::Serializable {
public:
    explicit Volume(std::string chunk)
        : m_chunk(std::move(chunk))
    {
    }
    bool WriteChunk(CKCBL& document) override { return document.NewItem("Level", KLONG, level, KEND) != 0; }
    bool ReadChunk(CKCBL& document) override
    {
        // Starts from the first item, so the search does not depend on where the document stood.
        // With failRead set, `level` is left untouched.
        document.FirstItem();
        return !failRead && document.FindItem("Level") && document.GetLong(0, &level);
    }
    std::string GetChunkName() override { return m_chunk; }

    // -1 appears in none of the files, so a test can tell a level that was never read.
    int32_t level { -1 };
    bool failRead { false };

private:
    std::string m_chunk;
};

// A fresh store per test; the process-wide one keeps its objects.
class TestSettings : public common::Settings {
public:
    TestSettings() = default;
};

class SettingsStore : public TempFolder { };

} // namespace

TEST(SettingsMerge, ChunksAndKeywordsOfTheDefaultsJoin)
{
    struct Row {
        char const* title;
        char const* user;
        char const* defaults;
        char const* merged;
    };
    // A joined keyword gets a space in front and loses its line feed, but a CR stays: hence " Mute
    // = 0\r" before the brace in the CR LF row. The last four rows hold a malformed chunk on one
    // side or the other, and the user's text must come back unchanged.
    Row const rows[] = {
        { "a missing chunk is appended whole", "{ = Sound\nLevel = 1\n}\n", "{ = Music\nOn = 1\n}\n",
            "{ = Sound\nLevel = 1\n}\n{ = Music\nOn = 1\n}" },
        { "missing keywords go in reverse order before the brace", "{ = Sound\n}\n", "{ = Sound\nA = 1\nB = 2\n}\n",
            "{ = Sound\n B = 2 A = 1}\n" },
        { "a keyword inside a longer word counts as present", "{ = Sound\nLevelA = 5\n}\n", "{ = Sound\nLevel = 1\n}\n",
            "{ = Sound\nLevelA = 5\n}\n" },
        { "CR LF defaults", "{ = Sound\r\nLevel = 1\r\n}\r\n", "{ = Sound\r\nLevel = 1\r\nMute = 0\r\n}\r\n",
            "{ = Sound\r\nLevel = 1\r\n Mute = 0\r}\r\n" },
        { "LF defaults keep the name's last letter", "{ = Sound\nLevel = 1\n}\n", "{ = Sound\nLevel = 1\nMute = 0\n}\n",
            "{ = Sound\nLevel = 1\n Mute = 0}\n" },
        { "no \"=\" after the brace", "user\n", "{ Sound Level 1 }   ", "user\n" },
        { "no line feed after the name", "user\n", "{ = Sound }           ", "user\n" },
        { "no closing brace", "user\n", "{ = Sound\nLevel = 1\n          ", "user\n" },
        { "a user chunk without its brace", "{ = Sound\nLevel = 1\n", "{ = Sound\nMute = 0\n}\n",
            "{ = Sound\nLevel = 1\n" },
    };
    for (auto const& row : rows)
        EXPECT_EQ(common::MergeSettingsText(row.user, row.defaults), row.merged) << row.title;
}

TEST_F(SettingsStore, FirstLoadCopiesTheDefaultsAndSaveReplacesTheUsersFile)
{
    Put(At("install/xrs/defaults.xrs"), "{ = Sound\nLevel = 3\n}\n");
    TestSettings store;
    Volume sound("Sound");
    Volume music("Music");
    EXPECT_FALSE(store.Save()); // no file name yet
    EXPECT_TRUE(store.Add(&sound));
    // The same object is refused twice and null is refused too. The objects live on the test's
    // stack, so the store must not delete them.
    EXPECT_FALSE(store.Add(&sound));
    EXPECT_FALSE(store.Add(nullptr));
    EXPECT_TRUE(store.Load("xrs/user.xrs", "xrs/defaults.xrs"));
    EXPECT_TRUE(store.IsFirstLoad());
    EXPECT_EQ(sound.level, 3);
    EXPECT_TRUE(store.Add(&music)); // no chunk: keeps its value
    EXPECT_EQ(music.level, -1);
    sound.level = 7;
    music.level = 9;
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(std::filesystem::exists(At("install/xrs/user.xrs"))); // the user's data folder only
    TestSettings again;
    Volume reread("Music");
    // The defaults have no Music chunk, so the 9 read here can only come from the file that Save
    // wrote.
    again.Add(&reread);
    EXPECT_TRUE(again.Load("xrs/user.xrs", "xrs/defaults.xrs"));
    EXPECT_FALSE(again.IsFirstLoad());
    EXPECT_EQ(reread.level, 9);
    EXPECT_TRUE(store.Remove(&music));
    EXPECT_FALSE(store.Remove(&music));
}

TEST_F(SettingsStore, AScrambledUserFileIsMergedIntoPlainTextAndAFailedReadStopsTheLoad)
{
    Put(At("install/xrs/defaults.xrs"), "{ = Sound\nLevel = 3\nMute = 0\n}\n");
    // A file already at the relocated path is the user's own, so the load merges the defaults into
    // it instead of copying them.
    Put(Relocated("xrs/user.xrs"), "{ = Sound\nLevel = 5\n}\n");
    ASSERT_EQ(xCryptFile(Relocated("xrs/user.xrs").c_str()), 1);
    TestSettings store;
    Volume sound("Sound");
    Volume music("Music");
    sound.failRead = true;
    store.Add(&sound);
    store.Add(&music);
    EXPECT_FALSE(store.Load("xrs/user.xrs", "xrs/defaults.xrs"));
    // The merged text is on disk although the load failed, so it is written before the objects are
    // read. The user's Level of 5 wins over the default 3; only Mute is added.
    EXPECT_EQ(Get(Relocated("xrs/user.xrs")), "{ = Sound\nLevel = 5\n Mute = 0}\n" + std::string(14, ' '));
}
