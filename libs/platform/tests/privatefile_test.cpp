#include "groundwork/testing/scratchfolder.h"
#include "platform/file/privatefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root's log opened by a relative name, as the programs open theirs. A link
// on the way is followed only where it stands in a folder of root's alone:
// in a folder a user may change, it could lead root's lines into any file
// of root's (the authorized keys) or make one in root's folders.
TEST(PrivateFile, RootFollowsNoLinkThatAUserCouldHavePlaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ScratchFolder const scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    uid_t const user = 64123;
    std::string const vault = scratch / "vault";
    std::filesystem::create_directories(vault);
    ASSERT_EQ(chmod(vault.c_str(), 0700), 0);
    std::string const keys = vault + "/authorized_keys";

    struct Case {
        char const* name;
        bool usersFolder; // else a folder of root's alone
        char const* link; // the name of the link in the folder, none: no link
        char const* target; // below the vault
        char const* opened; // the name opened, relative to the folder
        bool written; // whether a line reaches the target
    };
    Case const cases[] = {
        { "a user's link at the name", true, "log.txt", "authorized_keys", "log.txt", false },
        { "a user's link to a new name", true, "log.txt", "new.txt", "log.txt", false },
        { "a user's link on the way", true, "logs", "", "logs/authorized_keys", false },
        { "root's own link at the name", false, "log.txt", "authorized_keys", "log.txt", true },
        { "root's own link on the way", false, "logs", "", "logs/authorized_keys", true },
        { "a plain file in a user's folder", true, nullptr, "", "log.txt", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(scratch / "here");
        std::filesystem::create_directories(scratch / "here");
        std::string const here = scratch / "here";
        if (c.usersFolder) {
            ASSERT_EQ(chown(here.c_str(), user, user), 0);
        }
        std::ofstream(keys, std::ios::trunc) << "ssh-ed25519 AAAA root\n";
        std::filesystem::remove(vault + "/new.txt");
        std::string const target = vault + (*c.target ? std::string("/") + c.target : std::string());
        if (c.link) {
            std::filesystem::create_symlink(target, here + "/" + c.link);
            if (c.usersFolder) {
                ASSERT_EQ(lchown((here + "/" + c.link).c_str(), user, user), 0);
            }
        }

        std::string const before = std::filesystem::current_path();
        ASSERT_EQ(chdir(here.c_str()), 0);
        std::FILE* const file = platform::OpenPrivateFile(c.opened, "a");
        ASSERT_EQ(chdir(before.c_str()), 0);
        bool const opened = file != nullptr;
        if (file) {
            std::fputs("a line of root's log\n", file);
            std::fclose(file);
        }
        std::string const expected = "ssh-ed25519 AAAA root\n" + std::string(c.written ? "a line of root's log\n" : "");
        EXPECT_EQ(ScratchFolder::Read(keys), expected);
        EXPECT_FALSE(std::filesystem::exists(vault + "/new.txt"));
        // Root's own session keeps its logs where they are: a plain name in
        // a user's folder is still written.
        EXPECT_EQ(opened, c.written || !c.link);
    }
}

} // namespace
