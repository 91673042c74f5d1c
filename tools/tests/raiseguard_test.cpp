/*
 * Checks how programs are started with and without root's rights, and what they take along from
 * the caller. Most starts go through a RaiseguardClient inside an unprivileged child process, and
 * the proof is a record file that the started program writes into a scratch folder. The helpers
 * for parameters, command lines and the user's environment are pure text work and are compared
 * against tables. Tests that need root skip themselves without it; they put SUDO_UID into the
 * test's own environment, so it has to be removed again before other tests run.
 */
#include "tools/raiseguard/raiseguardclient.h"

#include "tools/raiseguard/childstart.h"
#include "tools/raiseguard/commandsplit.h"

#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <linux/keyctl.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace raiseguard {
namespace {

    using toolstesting::ReadFile;
    using toolstesting::WaitForFile;
    using toolstesting::WriteRecorder;

    // The library beside the test binary, loaded anew for every call.
    class RaiseguardTest : public ::testing::Test {
    protected:
        // The started programs may run under another user id than the test, yet they have to enter
        // this folder and create the record in it, so it is opened before any test body runs.
        RaiseguardTest() { toolstesting::OpenToAll(m_scratch.Path()); }

        // A program from WriteRecorder leaves its working folder, its user id and then one line
        // per argument. One from WriteProbe leaves the targets of its descriptors, followed by its
        // environment.
        std::vector<std::string> Record() const { return toolstesting::RecordLines(m_record); }

        // A program that records the targets of its open descriptors and its
        // environment.
        void WriteProbe(std::string const& path) const
        {
            // The output goes to a second name and is moved over the record at the end, so whoever
            // waits for the record never reads half of it. Within the braces $$ is still the shell
            // itself, so readlink, a process of its own, looks at the shell's descriptors. The
            // paths stand in single quotes and must not contain one.
            toolstesting::WriteFile(path,
                "#!/bin/sh\n{ for fd in /proc/$$/fd/*; do readlink \"$fd\"; done; env; } > '" + m_record
                    + ".tmp' && mv '" + m_record + ".tmp' '" + m_record + "'\n",
                0755);
        }

        RaiseguardClient const m_client;
        ScratchFolder m_scratch;
        // Built from m_scratch and therefore declared after it, as members are initialised in the
        // order of their declaration. The file exists only once a started program has written it.
        std::string const m_record = m_scratch / "record";
    };

    TEST_F(RaiseguardTest, IsElevatedMeansRoot)
    {
        // The expected answer depends on who runs the tests, so it is taken from the effective
        // user id and holds for root and for ordinary users.
        EXPECT_EQ(m_client.IsElevated(), geteuid() == 0);
        // A client whose library does not exist answers no, even when the test itself runs as
        // root.
        EXPECT_FALSE(RaiseguardClient(m_scratch / "missing.so").IsElevated());
        // The child hands its lambda's number back, so 0 means not elevated. This covers the
        // unprivileged answer also in a run as root.
        EXPECT_EQ(toolstesting::InUnprivilegedChild([this] { return m_client.IsElevated() ? 1 : 0; }), 0);
        // Without pkexec nothing can be started elevated, and that is a plain failure.
        if (!toolstesting::Exists("/usr/bin/pkexec")) {
            EXPECT_FALSE(m_client.RunElevated("/bin/true", "", ""));
        }
    }

    TEST_F(RaiseguardTest, NotElevatedStartsDirectlyInTheFolder)
    {
        std::string const program = m_scratch / "program";
        WriteRecorder(program, m_record);
        // A name without its folder would be looked up wherever the caller stands.
        EXPECT_EQ(toolstesting::InUnprivilegedChild(
                      [&] { return m_client.RunNonElevated("program", "x", m_scratch.Path()) ? 1 : 0; }),
            0);
        // With a slash in it the name is no longer a bare one, but it still depends on the current
        // folder, so it is refused as well.
        EXPECT_EQ(toolstesting::InUnprivilegedChild(
                      [&] { return m_client.RunNonElevated("./program", "x", m_scratch.Path()) ? 1 : 0; }),
            0);
        EXPECT_FALSE(toolstesting::Exists(m_record));

        // Each argument is a hard case for quoting: a blank, a quote inside a word, an empty
        // argument and a backslash at the very end, which must not swallow a closing quote.
        std::vector<std::string> const arguments { "one", "two words", "a\"b c", "", "x\\" };
        int const started = toolstesting::InUnprivilegedChild(
            [&] { return m_client.RunNonElevated(program, JoinParameters(arguments), m_scratch.Path()) ? 1 : 0; });
        EXPECT_EQ(started, 1);
        std::vector<std::string> const record = Record();
        // Two lines come before the arguments, so five arguments make seven lines. Stopping here
        // on a wrong count keeps the indexes below within the record.
        ASSERT_EQ(record.size(), 2 + arguments.size());
        EXPECT_EQ(record[0], m_scratch.Path());
        // The start came from an unprivileged child, so the user id must not be root's even when
        // the tests run as root.
        EXPECT_NE(record[1], "0");
        EXPECT_EQ(std::vector<std::string>(record.begin() + 2, record.end()), arguments);
    }

    TEST(Parameters, SplitAndJoinAreExactInverses)
    {
        struct Case {
            char const* text;
            std::vector<std::string> arguments;
        };
        // Two backslashes before a quote stand for one backslash, and the quote then closes:
        // \"x\\\\\" y in the source is x, two backslashes and a quote, and gives x with one
        // backslash, then y. An empty pair of quotes is an argument, while blanks alone give an
        // empty list.
        Case const cases[] = {
            { "one \"two words\"  three", { "one", "two words", "three" } },
            { "a\\\"b \"c d\"", { "a\"b", "c d" } },
            { "\"\" x", { "", "x" } },
            // Backslashes are plain unless a quote follows them.
            { "C:\\dir\\ \\\\server", { "C:\\dir\\", "\\\\server" } },
            { "\"x\\\\\" y", { "x\\", "y" } },
            { "\"unclosed rest", { "unclosed rest" } },
            { "  ", {} },
        };
        for (auto const& c : cases)
            EXPECT_EQ(SplitParameters(c.text), c.arguments) << c.text;

        // Joining and then splitting must give the same list back. The other direction cannot be
        // compared as text, because a list does not keep how many blanks stood between two
        // arguments.
        std::vector<std::vector<std::string>> const lists {
            { "a\"b c", "x" },
            { "", "", "" },
            { "tab\there", "\\\"", "end\\", "\\", "\"" },
            { "plain", "C:\\Program Files\\", "%U" },
        };
        for (auto const& list : lists)
            EXPECT_EQ(SplitParameters(JoinParameters(list)), list) << JoinParameters(list);
    }

    TEST(UserEnvironment, OnlyTheShortListAndTheUsersOwnValues)
    {
        DropTarget user;
        user.name = "alice";
        user.home = "/home/alice";
        user.shell = "/bin/bash";
        user.runtimeFolder = "/run/user/1000";
        // DISPLAYX and XDG_SESSION_TYPEX begin like permitted names and must still be dropped, so
        // names have to match up to the equals sign. PATH is there twice and the first one counts.
        // The null pointer ends the list, as in environ.
        char const* const rootEnvironment[]
            = { "PATH=/usr/sbin:/usr/bin", "LD_PRELOAD=/tmp/evil.so", "XDG_RUNTIME_DIR=/run/user/0", "HOME=/root",
                  "USER=root", "LANG=de_DE.UTF-8", "LC_TIME=C", "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0",
                  "SUDO_UID=1000", "DISPLAYX=1", "PATH=/second", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus",
                  "XDG_SESSION_TYPE=x11", "XDG_CURRENT_DESKTOP=GNOME", "XDG_SESSION_TYPEX=1", nullptr };
        // The vectors are compared with their order: first the entries kept from root's
        // environment as they came, then the values built from the user. Root's HOME, USER and
        // XDG_RUNTIME_DIR are thereby replaced and not merely followed by a second entry.
        EXPECT_EQ(UserEnvironment(user, rootEnvironment),
            (std::vector<std::string> { "PATH=/usr/sbin:/usr/bin", "LANG=de_DE.UTF-8", "LC_TIME=C", "DISPLAY=:0",
                "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=x11", "XDG_CURRENT_DESKTOP=GNOME", "HOME=/home/alice",
                "USER=alice", "LOGNAME=alice", "SHELL=/bin/bash", "XDG_RUNTIME_DIR=/run/user/1000" }));

        // No PATH: a plain one; no runtime folder of the user's: none at all.
        user.runtimeFolder.clear();
        char const* const bare[] = { "XDG_RUNTIME_DIR=/run/user/0", nullptr };
        EXPECT_EQ(UserEnvironment(user, bare),
            (std::vector<std::string> { "PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/home/alice", "USER=alice",
                "LOGNAME=alice", "SHELL=/bin/bash" }));
    }

    // The X server refuses a client without the session's cookie, which
    // display managers keep outside the home folder; a cookie file that is
    // not the user's own (root's, another user's) is never handed over.
    TEST(UserEnvironment, XAuthorityOnlyWhenTheUserOwnsTheFile)
    {
        ScratchFolder scratch;
        std::string const cookie = scratch / "xauth_cookie";
        toolstesting::WriteFile(cookie, "cookie", 0600);
        std::string const link = scratch / "xauth_link";
        // The link leads to a cookie the user does own, so its refusal below can only come from
        // its being a link.
        ASSERT_EQ(symlink(cookie.c_str(), link.c_str()), 0);
        // Files made here belong to the effective user, so the table works for whichever user runs
        // the test, and owner + 1 is certain to be somebody else.
        uid_t const owner = geteuid();
        // A relative path that names the user's own cookie from wherever the test stands.
        std::string const relative = std::filesystem::relative(cookie).string();
        ASSERT_FALSE(relative.empty());
        ASSERT_NE(relative.front(), '/');
        // Shows that the relative path does reach the cookie. Otherwise its row in the table could
        // pass merely because the file was not found.
        ASSERT_TRUE(std::filesystem::equivalent(relative, cookie));
        struct Case {
            std::string path;
            uid_t uid;
            bool kept;
        };
        // Kept is only an absolute path to a regular file that belongs to the target user. Each
        // other row breaks one of these conditions; the scratch folder, for one, has the right
        // owner but is no file.
        Case const cases[] = {
            { cookie, owner, true },
            { cookie, owner + 1, false },
            { link, owner, false },
            { scratch / "missing", owner, false },
            { scratch.Path(), owner, false },
            { relative, owner, false },
        };
        for (auto const& c : cases) {
            DropTarget user;
            user.uid = c.uid;
            user.name = "alice";
            user.home = "/home/alice";
            user.shell = "/bin/sh";
            std::string const entry = "XAUTHORITY=" + c.path;
            char const* const environment[] = { entry.c_str(), nullptr };
            std::vector<std::string> const result = UserEnvironment(user, environment);
            // The entry is counted rather than searched for, so a kept one must also appear
            // exactly once.
            EXPECT_EQ(std::count(result.begin(), result.end(), entry), c.kept ? 1 : 0) << c.path << " " << c.uid;
        }
    }

    TEST_F(RaiseguardTest, StartedProgramInheritsNoDescriptorBeyondTheStandardThree)
    {
        std::string const program = m_scratch / "probe";
        WriteProbe(program);
        std::string const secret = m_scratch / "secret";
        toolstesting::WriteFile(secret, "root only", 0600);
        // As a root caller's open file would be: without close-on-exec.
        int const fd = open(secret.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // The descriptor has to stay open in the test until the start is over, or there would be
        // nothing for the child to inherit.
        int const started = toolstesting::InUnprivilegedChild(
            [&] { return m_client.RunNonElevated(program, "", m_scratch.Path()) ? 1 : 0; });
        close(fd);
        EXPECT_EQ(started, 1);
        std::vector<std::string> const record = Record();
        ASSERT_FALSE(record.empty());
        // For an open file readlink gives its path, so an inherited descriptor would show up as a
        // line with the secret's path.
        for (auto const& line : record)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }

    TEST_F(RaiseguardTest, FileNamesUpTo259CharactersFit)
    {
        // A path of exactly `length` characters to a program.
        auto const programOfLength = [this](size_t length) {
            std::string folder = m_scratch / "d";
            std::string const name = "/p";
            // The folder's name is padded until \"/p\" fills up the length: for 259 the folder's
            // path gets 257 characters. If the scratch path alone were longer than that, the loop
            // would not run and the size check below would report it.
            while (folder.size() + name.size() < length)
                folder += 'x';
            std::filesystem::create_directories(folder);
            // Opening the scratch folder happened before this one existed, so it needs the same
            // for itself.
            toolstesting::OpenToAll(folder);
            std::string const program = folder + name;
            EXPECT_EQ(program.size(), length);
            WriteRecorder(program, m_record);
            return program;
        };
        std::string const fits = programOfLength(259);
        // No working folder is given here, which an absolute program path allows.
        EXPECT_EQ(toolstesting::InUnprivilegedChild([&] { return m_client.RunNonElevated(fits, "", "") ? 1 : 0; }), 1);
        EXPECT_TRUE(WaitForFile(m_record));

        // The first program's record has to go, or the check at the end would find it and blame
        // the second start.
        std::filesystem::remove(m_record);
        std::string const tooLong = programOfLength(260);
        EXPECT_EQ(
            toolstesting::InUnprivilegedChild([&] { return m_client.RunNonElevated(tooLong, "", "") ? 1 : 0; }), 0);
        EXPECT_FALSE(toolstesting::Exists(m_record));
    }

    TEST_F(RaiseguardTest, CommandLineWithQuotedPath)
    {
        std::string const folder = m_scratch / "with blank";
        std::filesystem::create_directories(folder);
        WriteRecorder(folder + "/program", m_record);
        // The blanks before the path and the three behind it belong to neither the path nor the
        // argument.
        int const called = toolstesting::InUnprivilegedChild(
            [&] { return m_client.RunNonElevatedA("  \"" + folder + "/program\"   word") ? 1 : 0; });
        EXPECT_EQ(called, 1);
        std::vector<std::string> const record = Record();
        ASSERT_EQ(record.size(), 3u);
        // This call takes no folder, so the program's own folder becomes the working folder.
        EXPECT_EQ(record[0], folder);
        EXPECT_EQ(record[2], "word");
    }

    TEST_F(RaiseguardTest, SplitRunCommandLine)
    {
        struct Case {
            char const* line;
            bool ok;
            char const* file;
            char const* parameters;
            char const* folder;
        };
        // The folder is what stands before the last slash or backslash, so C:\\x\\p.exe in the
        // source gives C:\\x, and a bare p gives none. An unclosed quote, blanks alone and an
        // empty quoted path are refused.
        Case const cases[] = {
            { "\"/a b/p\"  x y", true, "/a b/p", "x y", "/a b" },
            { "  /bin/p  -v", true, "/bin/p", "-v", "/bin" },
            { "p", true, "p", "", "" },
            { "C:\\x\\p.exe arg", true, "C:\\x\\p.exe", "arg", "C:\\x" },
            { "\"/unclosed x", false, "", "", "" },
            { "   ", false, "", "", "" },
            { "\"\" x", false, "", "", "" },
        };
        for (auto const& c : cases) {
            RunCommand command;
            EXPECT_EQ(SplitRunCommandLine(c.line, command), c.ok) << c.line;
            if (!c.ok)
                continue;
            EXPECT_EQ(command.file, c.file) << c.line;
            EXPECT_EQ(command.parameters, c.parameters) << c.line;
            EXPECT_EQ(command.folder, c.folder) << c.line;
        }
        RunCommand command;
        // The slash makes this 260 characters, one more than fits; the 259 below still pass. It is
        // the same limit as for starting a program.
        EXPECT_FALSE(SplitRunCommandLine("/" + std::string(259, 'p'), command));
        EXPECT_TRUE(SplitRunCommandLine(std::string(259, 'p'), command));
    }

    TEST_F(RaiseguardTest, RootDropsToTheInvokingUser)
    {
        uid_t uid = 0;
        gid_t gid = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(uid, gid))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        std::string const program = m_scratch / "program";
        WriteRecorder(program, m_record);

        // The tests may themselves run under sudo or pkexec, which set these variables. With both
        // gone there is no invoking user to drop to, and root's call must fail rather than start
        // the program as root.
        unsetenv("PKEXEC_UID");
        unsetenv("SUDO_UID");
        EXPECT_FALSE(m_client.RunNonElevated(program, "", m_scratch.Path()));
        // An invoking user with id 0 would be no drop at all, so this is refused like a missing
        // one.
        setenv("SUDO_UID", "0", 1);
        EXPECT_FALSE(m_client.RunNonElevated(program, "", m_scratch.Path()));

        setenv("SUDO_UID", std::to_string(uid).c_str(), 1);
        EXPECT_TRUE(m_client.RunNonElevated(program, "arg", m_scratch.Path()));
        std::vector<std::string> const record = Record();
        ASSERT_EQ(record.size(), 3u);
        // The program itself reports its user id, so this shows the drop took place and not just
        // that the call succeeded.
        EXPECT_EQ(record[1], std::to_string(uid));
        EXPECT_EQ(record[2], "arg");

        // What root had open and set reaches the user's program no more.
        std::filesystem::remove(m_record);
        std::string const probe = m_scratch / "probe";
        WriteProbe(probe);
        int const fd = open("/etc/shadow", O_RDONLY);
        // Both the descriptor and this variable must be in place during the start and are taken
        // back right after it.
        setenv("CASINO_ROOT_ONLY", "1", 1);
        EXPECT_TRUE(m_client.RunNonElevated(probe, "", m_scratch.Path()));
        unsetenv("CASINO_ROOT_ONLY");
        unsetenv("SUDO_UID");
        if (fd >= 0)
            close(fd);
        std::vector<std::string> const probed = Record();
        passwd const* nobody = getpwuid(uid);
        ASSERT_NE(nobody, nullptr);
        // HOME has to come from the password database's entry for the target user, not from the
        // environment root was running with.
        std::string const home = std::string("HOME=") + nobody->pw_dir;
        EXPECT_NE(std::find(probed.begin(), probed.end(), home), probed.end());
        for (auto const& line : probed) {
            EXPECT_EQ(line.find("/etc/shadow"), std::string::npos) << line;
            EXPECT_EQ(line.find("CASINO_ROOT_ONLY"), std::string::npos) << line;
            EXPECT_NE(line, "HOME=/root");
        }
    }

    // Root keeps credentials in its session keyring (Kerberos, network file
    // systems): the program started for the user gets a keyring of its own
    // and sees none of them.
    TEST_F(RaiseguardTest, TheUsersProgramReachesNoKeyOfRootsSession)
    {
        uid_t uid = 0;
        gid_t gid = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(uid, gid))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        // Joining a named session keyring moves the test process out of the session it was started
        // in, so the key added below does not land there. The process stays in the new keyring
        // afterwards.
        if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, "casino-test") < 0)
            GTEST_SKIP() << "this kernel keeps no session keyrings here: " << std::strerror(errno);
        // The process id keeps the description apart from keys that another run has left.
        std::string const description = "casino-probe-" + std::to_string(getpid());
        ASSERT_GE(syscall(SYS_add_key, "user", description.c_str(), "secret", 6, KEY_SPEC_SESSION_KEYRING), 0)
            << std::strerror(errno);
        // The keys a process may see, its session's among them.
        ASSERT_NE(ReadFile("/proc/keys").find(description), std::string::npos) << "/proc/keys lists no key of ours";
        std::string const probe = m_scratch / "probe";
        toolstesting::WriteFile(probe,
            "#!/bin/sh\ncat /proc/keys > '" + m_record + ".tmp' && mv '" + m_record + ".tmp' '" + m_record + "'\n",
            0755);

        setenv("SUDO_UID", std::to_string(uid).c_str(), 1);
        EXPECT_TRUE(m_client.RunNonElevated(probe, "", m_scratch.Path()));
        unsetenv("SUDO_UID");
        std::vector<std::string> const keys = Record();
        // Without any line the loop below would pass without having checked anything.
        ASSERT_FALSE(keys.empty());
        for (auto const& line : keys)
            EXPECT_EQ(line.find(description), std::string::npos) << line;
    }

    // Dropped to the user and not yet executed, the child is the user's, who
    // may stop it: the start gives up at its deadline and ends the child, which
    // then never starts the program, not even once let go on.
    // The user is a user id of the test's own: the signal to every process
    // of that user reaches nothing of another test's or another suite's.
    TEST_F(RaiseguardTest, AStartThatTheUserStopsBeforeTheExecEndsAtItsDeadline)
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root";
        std::string const program = m_scratch / "program";
        WriteRecorder(program, m_record);
        DropTarget user;
        user.uid = toolstesting::OwnUserId();
        user.gid = user.uid;
        user.home = "/";
        user.shell = "/bin/sh";

        // The short deadline and the stop before the exec are settings of the whole process, so
        // they are reset right after the start, before anything else is started.
        SetStartDeadlineForTesting(300, true);
        errno = 0;
        bool const started = StartDetached(program, {}, m_scratch.Path(), &user);
        // Copied at once, because the calls that follow may change errno before it is compared.
        int const error = errno;
        SetStartDeadlineForTesting(0, false);
        EXPECT_FALSE(started);
        EXPECT_EQ(error, ETIMEDOUT) << std::strerror(error);
        // Whatever of the user's is stopped goes on.
        EXPECT_EQ(toolstesting::InChildAs(
                      user.uid, user.gid, [] { return kill(-1, SIGCONT) == 0 || errno == ESRCH ? 0 : 1; }),
            0);
        // A child that had outlived the deadline would have been woken by the SIGCONT above and
        // would write the record within this wait.
        EXPECT_FALSE(WaitForFile(m_record, 1000));

        // Without the stop, the same start goes through.
        EXPECT_TRUE(StartDetached(program, {}, m_scratch.Path(), &user));
        EXPECT_TRUE(WaitForFile(m_record));
    }

} // namespace
} // namespace raiseguard
