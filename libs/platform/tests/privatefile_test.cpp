#include "groundwork/testing/scratchfolder.h"
#include "platform/file/privatefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        ASSERT_EQ(chmod(keys.c_str(), 0644), 0);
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
        // A file reached through a link is not the name's own: its mode stays.
        struct stat info { };
        ASSERT_EQ(stat(keys.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        EXPECT_FALSE(std::filesystem::exists(vault + "/new.txt"));
        // Root's own session keeps its logs where they are: a plain name in
        // a user's folder is still written.
        EXPECT_EQ(opened, c.written || !c.link);
    }
}

// The same rule for every account: a process follows a link on the way to its
// log only where the folder holding it is its own account's or root's alone.
// Another user who may write a folder (one open to a group, say) cannot lead
// the account's log into another file of the account's; the account's own
// link in its own folder (to a terminal, say) is still followed. Run as an
// account of its own where the test runs as root.
TEST(PrivateFile, AnAccountFollowsOnlyItsOwnOrRootsLinks)
{
    uid_t const account = geteuid() == 0 ? 64126 : geteuid();
    ScratchFolder const scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    std::string const target = scratch / "target";
    std::filesystem::create_directories(target);

    struct Case {
        char const* name;
        mode_t folderMode;
        char const* link; // the link's name in the folder
        char const* to; // below the target folder
        char const* opened; // relative to the folder
        bool followed;
    };
    Case const cases[] = {
        { "its own link at the name, in its own folder", 0755, "log.txt", "file.txt", "log.txt", true },
        { "its own link on the way, in its own folder", 0755, "logs", "", "logs/file.txt", true },
        { "a link at the name in a folder open to the group", 0775, "log.txt", "file.txt", "log.txt", false },
        { "a link on the way in a folder open to the group", 0775, "logs", "", "logs/file.txt", false },
        { "a link at the name in a folder open to all", 01777, "log.txt", "file.txt", "log.txt", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const here = scratch / "here";
        std::filesystem::remove_all(here);
        std::filesystem::create_directories(here);
        std::ofstream(target + "/file.txt", std::ios::trunc) << "kept\n";
        std::filesystem::create_symlink(
            target + (*c.to ? std::string("/") + c.to : std::string()), here + "/" + c.link);
        if (geteuid() == 0) {
            for (std::string const& path : { target, target + "/file.txt", here, here + "/" + c.link })
                ASSERT_EQ(lchown(path.c_str(), account, account), 0);
        }
        ASSERT_EQ(chmod(here.c_str(), c.folderMode), 0);

        pid_t const child = fork();
        if (child == 0) {
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0))
                _exit(2);
            if (chdir(here.c_str()) != 0)
                _exit(2);
            std::FILE* const file = platform::OpenPrivateFile(c.opened, "a");
            if (!file)
                _exit(1);
            std::fputs("a line of the account's log\n", file);
            _exit(std::fclose(file) == 0 ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.followed ? 0 : 1);
        EXPECT_EQ(ScratchFolder::Read(target + "/file.txt"),
            std::string("kept\n") + (c.followed ? "a line of the account's log\n" : ""));
    }
}

} // namespace
