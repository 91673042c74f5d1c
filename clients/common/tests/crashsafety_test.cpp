/*
 * Kills a forked child at a random moment while it saves two files over and over, then loads both
 * files in the parent and checks that neither is torn. SaveForever runs in the child and reports
 * its first finished save through a pipe; the parent waits for that byte, sleeps, kills, reaps and
 * only then reads. Generation makes damage visible because its text can be worked out from its
 * number. The last test checks that a code saved by one process is read by another.
 */
#include "common/config/singlevaluexrs.h"
#include "common/settings/settings.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/tempfolder.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One chunk holding a number and a long text that both change with every
// save, so that a torn file would show as a wrong length or a mixed text.
class Generation : public common::Settings::Serializable {
public:
    bool WriteChunk(CKCBL& document) override
    {
        // The text is derived from the number here, not taken from the member, so a whole file
        // holds a matching pair.
        return document.NewItem("Number", KLONG, number, KEND) != 0
            && document.NewItem("Text", KSTRING, Text(number).c_str(), KEND) != 0;
    }
    bool ReadChunk(CKCBL& document) override
    {
        // The position is reset before each search, so neither search depends on where the last
        // one ended.
        document.FirstItem();
        if (!document.FindItem("Number") || !document.GetLong(0, &number))
            return false;
        document.FirstItem();
        char const* const value = document.FindItem("Text") ? document.GetString(0) : nullptr;
        if (!value)
            return false;
        text = value;
        return true;
    }
    std::string GetChunkName() override { return "Generation"; }

    // Number 6 gives 20000 times 'a' and number 7 as many 'b', so neighbouring saves differ in
    // every character.
    static std::string Text(int32_t number) { return std::string(20000, static_cast<char>('a' + number % 2)); }

    int32_t number { 0 };
    std::string text;
};

class TestSettings : public common::Settings {
public:
    TestSettings() = default;
};

class CrashSafety : public TempFolder {
protected:
    static char const* Code(int32_t number) { return number % 2 ? "odd" : "even"; }

    // Saves both files with alternating contents until it is killed; says
    // on `started` when the first save is done.
    [[noreturn]] static void SaveForever(int started)
    {
        TestSettings store;
        Generation generation;
        store.Add(&generation);
        store.Load("xrs/user.xrs", "xrs/defaults.xrs");
        common::LanguageIsoXrs& language = common::LanguageIsoXrs::Instance();
        // Each child counts from 1 again, which leaves 0 as the mark of the defaults.
        for (int32_t number = 1;; ++number) {
            generation.number = number;
            // _exit skips the exit handlers inherited from the test process, and status 1 tells
            // the parent that no signal ended the child.
            if (!store.Save() || !language.SetLanguageIso(Code(number), true))
                _exit(1);
            if (number == 1 && (write(started, "s", 1) != 1 || close(started) != 0))
                _exit(1);
        }
    }
};

} // namespace

TEST_F(CrashSafety, AProcessKilledWhileSavingLeavesEachFileOldOrNewAndWhole)
{
    Put(At("install/xrs/defaults.xrs"), "{ = Generation\nNumber = 0\nText = \"\"\n}\n");
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay(0, 100000);
    int32_t last = 0;
    for (int kill = 0; kill < 30; ++kill) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(started[0]);
            SaveForever(started[1]);
        }
        // The parent must drop its own write end, or the read below would block forever if the
        // child died before writing.
        close(started[1]);
        char byte = 0;
        bool const saving = read(started[0], &byte, 1) == 1;
        close(started[0]);
        if (saving)
            usleep(static_cast<useconds_t>(delay(random)));
        // A child that has already exited is still unreaped here, so kill succeeds and waitpid
        // reports the early exit.
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed before its kill " << kill;

        TestSettings store;
        Generation generation;
        // Neither the defaults nor a save holds -1, so a load that sets nothing is noticed below.
        generation.number = -1;
        store.Add(&generation);
        EXPECT_TRUE(store.Load("xrs/user.xrs", "xrs/defaults.xrs"));
        if (generation.number > 0) { // the defaults copied over stand until the first save
            EXPECT_EQ(generation.text, Generation::Text(generation.number)) << "after kill " << kill;
        }
        EXPECT_GE(generation.number, 0) << "after kill " << kill;
        last = std::max(last, generation.number);
        common::LanguageIsoXrs language = common::LanguageIsoXrs::Instance(); // an unloaded copy
        std::string const code = language.GetLanguageIso();
        EXPECT_TRUE(code.empty() || code == "odd" || code == "even") << "after kill " << kill << ": " << code;
    }
    EXPECT_GT(last, 0) << "no save finished before any kill";
}

TEST_F(CrashSafety, AnotherProcessReadsTheSavedLanguageCode)
{
    // Saving through a copy keeps the shared instance unloaded, and the child inherits it in that
    // state.
    common::LanguageIsoXrs language = common::LanguageIsoXrs::Instance();
    ASSERT_TRUE(language.SetLanguageIso("pt", true));
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) // the process-wide table of the child has never loaded
        _exit(common::LanguageIsoXrs::Instance().GetLanguageIso() == "pt" ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
