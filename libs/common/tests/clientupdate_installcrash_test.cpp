/*
 * Interrupts an update part-way and checks that the installed files stay usable. The tests install
 * version 1 in this process, publish version 2 and run that second update in a forked child, so a
 * SIGKILL or a file-size limit hits only the child. The parent then reads what the child left on
 * disk. After a kill it also runs the update again itself, to see the leftovers cleared and the
 * install finished from files already downloaded.
 */
#include "updaterunfixture.h"

#include "common/clientupdate/installtransaction.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Three files of one packed kind each, or of the three kinds when `kind` is
// empty.
std::vector<ModuleSpec> Version(char const* tag, std::string const& kind = "")
{
    // The bytes depend on both version and file: version "1" makes a.dll 30000 times '1' followed
    // by "a1". ExpectEachFileWhole and the tests below rebuild the same strings by hand, so a
    // change of length or ending must be made there too.
    std::string const big(30000, tag[0]);
    auto const packedAs = [&](char const* mixed) { return kind.empty() ? std::string(mixed) : kind; };
    return { { "Game", true, false,
        { { "a.dll", big + "a" + tag, packedAs("kpk") }, { "b.dll", big + "b" + tag, packedAs("zpk") },
            { "c.dll", big + "c" + tag, packedAs("rpk") } } } };
}

class InstallCrashTest : public UpdateRunTest {
protected:
    // Runs an online update in a child process that `prepare` sets up; the
    // child ends with the update's result, or by whatever kills it.
    int RunChild(std::function<void()> const& prepare)
    {
        // The child gets a copy of the parent's memory, so whatever prepare sets there (crash
        // point, limits, signal handling) is gone when the child ends and needs no undoing here.
        pid_t const pid = fork();
        if (pid == 0) {
            prepare();
            int32_t const result = RunUpdate(1, &Games({ { "Game", true } }));
            // _exit skips the exit handlers and static destructors copied from the parent, which
            // would otherwise run a second time in the child. An update result of 1 becomes exit
            // code 0, any other result becomes 1.
            _exit(result == 1 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // This is the raw wait status, not an exit code: callers must take it apart with WIFEXITED
        // or WIFSIGNALED.
        return status;
    }

    // Each file is wholly one version or the other.
    void ExpectEachFileWhole()
    {
        for (char const* name : { "a.dll", "b.dll", "c.dll" }) {
            std::string const content = Installed(name);
            std::string const letter(1, name[0]);
            // The comparison covers the full 30002 bytes, so a short file, or one with a tail from
            // the other version, matches neither string. A mix of old and new files passes; only a
            // mix within one file fails.
            bool const old = content == std::string(30000, '1') + letter + "1";
            bool const fresh = content == std::string(30000, '2') + letter + "2";
            EXPECT_TRUE(old || fresh) << name << " holds " << content.size() << " bytes";
        }
    }
};

// Each packed kind unpacks through its own reader; a kill must leave whole
// files whichever one staged them.
class InstallCrashByKindTest : public InstallCrashTest, public ::testing::WithParamInterface<char const*> { };

} // namespace

TEST_P(InstallCrashByKindTest, AKilledInstallLeavesWholeFilesAndTheNextCallCompletesWithoutDownloading)
{
    std::string const kind = GetParam();
    struct Case {
        char const* what;
        CInstallTransaction::CrashPoint point;
        bool newAfterCrash;
    } const cases[] = {
        { "after staging", CInstallTransaction::CrashPoint::AfterStaging, false },
        { "after the journal", CInstallTransaction::CrashPoint::AfterJournal, false },
        { "after 1 of 3 renames", CInstallTransaction::CrashPoint::AfterFirstRename, false },
        { "after the commit point", CInstallTransaction::CrashPoint::AfterCommit, true },
    };
    for (auto const& c : cases) {
        // Each case starts from an empty installation; otherwise version 2 of the case before
        // would still be there and version 1 would not be a fresh install.
        fs::remove_all(Relocated(""));
        CKCBLModStatus::ResetForTesting();
        Publish(Version("1", kind));
        ASSERT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1) << c.what;
        Publish(Version("2", kind));
        // The crash point is set inside the child only. Set in the parent, it would also kill the
        // test process in the second RunUpdate below.
        int const status = RunChild([&] { CInstallTransaction::SetCrashPointForTesting(c.point); });
        // Proves that the crash point was reached. A child that finished its update normally would
        // leave whole files as well, and the checks below would say nothing about crashes.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.what;
        ExpectEachFileWhole();
        // The commit point decides which version b.dll must have: before it the old "b1" ending,
        // after it "b2". With one rename done, b.dll is still expected to be old.
        EXPECT_EQ(Installed("b.dll"), std::string(30000, c.newAfterCrash ? '2' : '1') + (c.newAfterCrash ? "b2" : "b1"))
            << c.what;

        // The next call rolls back what is left and finishes from the
        // verified packed files.
        m_recorder.downloads = 0;
        CKCBLModStatus::ResetForTesting();
        EXPECT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1) << c.what;
        // The killed child had already fetched the packed files, so a download here would mean
        // that they were thrown away or not recognised.
        EXPECT_EQ(m_recorder.downloads, 0) << c.what;
        EXPECT_EQ(Installed("a.dll"), std::string(30000, '2') + "a2") << c.what;
        EXPECT_EQ(Installed("c.dll"), std::string(30000, '2') + "c2") << c.what;
        EXPECT_FALSE(fs::exists(Relocated("download/install.journal"))) << c.what;
        EXPECT_FALSE(fs::exists(Relocated("download/staging"))) << c.what;
        EXPECT_FALSE(fs::exists(Relocated("download/backup"))) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(PackedKinds, InstallCrashByKindTest, ::testing::Values("kpk", "zpk", "rpk"),
    [](::testing::TestParamInfo<char const*> const& param) { return std::string(param.param); });

TEST_F(InstallCrashTest, AWriteThatFailsWhileUnpackingRollsBack)
{
    Publish(Version("1"));
    ASSERT_EQ(RunUpdate(1, &Games({ { "Game", true } })), 1);
    // Both lists are kept byte for byte, to show that a failed update changes neither the file
    // list nor the module statuses.
    std::string const list = Get(Relocated("filemap.lst"));
    std::string const statuses = Get(Relocated("modstatus.lst"));
    Publish(Version("2"));
    // The packed files are complete already, so only unpacking writes much.
    fs::create_directories(Relocated("download"));
    for (char const* packed : { "a.dll.kpk", "b.dll.zpk", "c.dll.rpk" })
        fs::copy_file(At(std::string("served/") + packed), Relocated(std::string("download/") + packed));
    int const status = RunChild([] {
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error instead,
        // so the update's own failure path runs.
        std::signal(SIGXFSZ, SIG_IGN);
        // 20000 bytes is less than the 30002 of each unpacked file, so none of the three can be
        // written whole.
        rlimit limit { 20000, 20000 };
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    // A normal exit shows that the update handled the failed write itself; exit code 1 below then
    // says that its result was not 1.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    for (char const* name : { "a.dll", "b.dll", "c.dll" })
        EXPECT_EQ(Installed(name), std::string(30000, '1') + name[0] + "1") << name;
    EXPECT_EQ(Get(Relocated("filemap.lst")), list);
    EXPECT_EQ(Get(Relocated("modstatus.lst")), statuses);
    EXPECT_FALSE(fs::exists(Relocated("download/staging")));
}
