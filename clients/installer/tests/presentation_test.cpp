/*
 * Walks InstallerPresentation through its steps without real views. FakeViews hands it the presses
 * and answers that a test puts into a ViewState, and writes back which views are shown and which
 * calls were made. A test writes a configuration, makes the presentation, presses and ticks, and
 * then looks at CurrentStepName, the visible views and the recorded messages. Configuration, key
 * code, quit flag and message queue are shared by the process, so a run must not inherit them from
 * the one before.
 */
#include "installer/presentation/installerpresentation.h"

#include "clientstate.h"

#include "common/config/configmainxrs.h"
#include "common/player/keycode.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/file/programfolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using installer::InstallerPresentation;
using View = InstallerPresentation::View;

// The array is indexed by the enum value, so a new View needs its name at the same position.
char const* Name(View view)
{
    static char const* const names[] = { "language", "download", "keycode", "gamepackage", "existingplayer",
        "newplayer", "playerinfo", "registrationcomplete", "finish" };
    return names[static_cast<int>(view)];
}

// Views that record what the presentation asks of them and take the
// presses the test gives.
struct ViewState {
    std::vector<std::string> calls;
    // A press stays set once given, since IsNextPressed just reads it. A cancel is cleared when
    // taken, so one press asks one question.
    std::map<View, bool> next;
    std::map<View, bool> cancel;
    // Views without an entry tick successfully, so a test names just the one that should fail.
    std::map<View, bool> tickResult;
    int choice { 0 };
    // 0 stands for no answer yet; in the tests 1 leaves the installer and 2 stays in it.
    int exitAnswer { 0 };
    // The names come out of a map in alphabetical order, so expected lists must be written that
    // way: "download" before "language".
    std::vector<std::string> visible() const
    {
        std::vector<std::string> shown;
        for (auto const& [name, on] : m_visible)
            if (on)
                shown.push_back(name);
        return shown;
    }
    std::map<std::string, bool> m_visible;
};

class FakeViews : public InstallerPresentation::Views {
public:
    explicit FakeViews(ViewState& state)
        : m_state(state)
    {
    }
    bool Init(View view) override
    {
        m_state.calls.push_back(std::string("init ") + Name(view));
        return true;
    }
    void Exit(View view) override { m_state.calls.push_back(std::string("exit ") + Name(view)); }
    bool Show(View view, bool show) override
    {
        m_state.m_visible[Name(view)] = show;
        return true;
    }
    bool IsNextPressed(View view) override { return m_state.next[view]; }
    bool TakeCancelPressed(View view) override { return std::exchange(m_state.cancel[view], false); }
    bool Tick(View view) override
    {
        auto const found = m_state.tickResult.find(view);
        return found == m_state.tickResult.end() || found->second;
    }
    InstallerPresentation::PlayerChoice ExistingPlayerChoice() override
    {
        return static_cast<InstallerPresentation::PlayerChoice>(m_state.choice);
    }
    bool InitErrorDialog(std::string const& closed) override
    {
        m_state.calls.push_back("init error dialog " + closed);
        return true;
    }
    void ShowErrorDialog(std::string const& caption, std::string const& text) override
    {
        m_state.calls.push_back("error " + caption + "|" + text);
    }
    bool InitExitView() override { return true; }
    bool ShowExitView() override
    {
        m_state.m_visible["exit"] = true;
        return true;
    }
    void TickExitView() override { }
    InstallerPresentation::ExitAnswer ExitViewAnswer() override
    {
        // The answer is used up by reading, so a 2 given for one question does not answer the next
        // one.
        return static_cast<InstallerPresentation::ExitAnswer>(std::exchange(m_state.exitAnswer, 0));
    }

private:
    // A reference, because the presentation owns the FakeViews while the test keeps the state and
    // can replace its contents with a new ViewState between runs.
    ViewState& m_state;
};

class Presentation : public TempFolder {
protected:
    void SetUp() override
    {
        ResetClientState();
        TempFolder::SetUp();
        platform::SetProgramFolderForTesting(At("install"));
        m_hookup.Sniff(&Presentation::Record);
    }
    void TearDown() override
    {
        xSetUserWantToQuit(0);
        ResetClientState();
        platform::SetProgramFolderForTesting("");
        // Left-over messages are delivered now; otherwise they could reach the presentation of the
        // next test.
        msgcoord::Coordinator::Instance().ProcessQueue();
        TempFolder::TearDown();
    }
    // The main configuration the presentation reads, with these items.
    void Configure(std::string const& items)
    {
        // Starting from the pristine configuration keeps an item set by one row out of the next.
        common::ConfigMainXrs::Instance() = PristineConfig();
        Put("xrs/config_common_main.xrs", "{ = Config\nKEYCODE_VALIDATION = 0\n" + items + "}\n");
    }
    std::unique_ptr<InstallerPresentation> Make()
    {
        auto presentation = std::make_unique<InstallerPresentation>(std::make_unique<FakeViews>(m_state), false);
        // GoogleTest's ASSERT macros need a function that returns void, so a failed Init is noted
        // here and the test goes on.
        EXPECT_TRUE(presentation->Init());
        return presentation;
    }
    // Ticks once and delivers what was posted.
    bool Tick(InstallerPresentation& presentation)
    {
        bool const result = presentation.Tick();
        msgcoord::Coordinator::Instance().ProcessQueue();
        return result;
    }
    void Press(View view) { m_state.next[view] = true; }
    // From the language to the finish view, the first choice everywhere.
    void WalkToTheFinish(InstallerPresentation& presentation)
    {
        // Choice 1 leads from existingplayer to newplayer. The download view is missing from the
        // list below because it stays visible beside the steps and waits for no press.
        m_state.choice = 1;
        for (View view : { View::Language, View::KeyCode, View::GamePackage, View::ExistingPlayer, View::NewPlayer,
                 View::PlayerInfo, View::RegistrationComplete }) {
            Press(view);
            EXPECT_TRUE(Tick(presentation));
        }
        ASSERT_EQ(presentation.CurrentStepName(), "finish");
    }
    void Record(msgcoord::Message const& message) { m_messages.push_back(message.ToString()); }

    HostGlobals m_globals;
    ViewState m_state;
    std::vector<std::string> m_messages;
    // Declared last and so destroyed first: Record must not be called once m_messages is gone.
    msgcoord::SubscriptionHookup<Presentation> m_hookup { this };
};

} // namespace

TEST_F(Presentation, WalksFromTheLanguageToTheUpdaterWithOneViewShownAtATime)
{
    Configure("");
    // A stand-in updater that notes how it was started.
    Put(At("install/patchrunner"), "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
    chmod(At("install/patchrunner").c_str(), 0755);
    auto presentation = Make();
    // The download strip is shown from the start next to the current step, so two names are
    // visible at each stage.
    EXPECT_EQ(m_state.visible(), (std::vector<std::string> { "download", "language" }));
    struct Stage {
        View press;
        char const* then;
        std::vector<std::string> visible;
    };
    std::vector<Stage> const stages = {
        { View::Language, "keycode", { "download", "keycode" } },
        { View::KeyCode, "gamepackage", { "download", "gamepackage" } },
        { View::GamePackage, "existingplayer", { "download", "existingplayer" } },
        { View::ExistingPlayer, "newplayer", { "download", "newplayer" } },
        { View::NewPlayer, "playerinfo", { "download", "playerinfo" } },
        { View::PlayerInfo, "registrationcomplete", { "download", "registrationcomplete" } },
        { View::RegistrationComplete, "finish", { "download", "finish" } },
    };
    EXPECT_EQ(presentation->CurrentStepName(), "language");
    // Nothing moves without a press.
    EXPECT_TRUE(Tick(*presentation));
    EXPECT_EQ(presentation->CurrentStepName(), "language");
    m_state.choice = 1;
    for (auto const& stage : stages) {
        Press(stage.press);
        EXPECT_TRUE(Tick(*presentation));
        EXPECT_EQ(presentation->CurrentStepName(), stage.then);
        EXPECT_EQ(m_state.visible(), stage.visible) << stage.then;
    }
    Press(View::Finish);
    EXPECT_FALSE(Tick(*presentation));
    EXPECT_EQ(std::count(m_messages.begin(), m_messages.end(), "Installer.Shutdown"), 1);
    // The script runs as a process of its own, so the test waits up to 100 times 20 ms, 2 seconds,
    // for its file.
    for (int i = 0; i < 100 && !std::filesystem::exists(At("install/started")); ++i)
        usleep(20000);
    EXPECT_EQ(Get(At("install/started")), "updateconf=restart=1,restart_app=casino\n");
}

TEST_F(Presentation, WithoutAnUpdaterFinishSaysSoAndClaimsNoHandOver)
{
    Configure("");
    ox::log::CaptureSink sink;
    auto presentation = Make();
    WalkToTheFinish(*presentation);
    // No patchrunner is written in this test. Finish still ends the run, but the log must name the
    // missing updater and not report a hand-over that did not happen.
    Press(View::Finish);
    EXPECT_FALSE(Tick(*presentation));
    EXPECT_TRUE(sink.Contains("WaitInstallationFinished: No updater at "));
    EXPECT_FALSE(sink.Contains("Handed over to the updater."));
}

TEST_F(Presentation, ClosingTheWindowAsksFirstAndNoKeepsTheSameView)
{
    Configure("");
    auto presentation = Make();
    Press(View::Language);
    Tick(*presentation);
    ASSERT_EQ(presentation->CurrentStepName(), "keycode");
    // The first Tick shows the question; the second takes the answer 2, after which the flag is 0
    // and the step is unchanged.
    xSetUserWantToQuit(1);
    EXPECT_TRUE(Tick(*presentation));
    EXPECT_EQ(m_state.m_visible["exit"], true);
    m_state.exitAnswer = 2;
    EXPECT_TRUE(Tick(*presentation));
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    EXPECT_EQ(presentation->CurrentStepName(), "keycode");
    // CANCEL of a view asks the same question.
    m_state.m_visible["exit"] = false;
    // FakeViews sets "exit" to true and has no call that clears it, which is why it is put back by
    // hand before this press.
    m_state.cancel[View::KeyCode] = true;
    EXPECT_TRUE(Tick(*presentation));
    EXPECT_TRUE(m_state.m_visible["exit"]);
}

TEST_F(Presentation, LeavingAfterThePackageChoiceRemovesTheMainProgramOnly)
{
    struct Case {
        bool afterPackage;
        bool casinoKept;
    };
    // Leaving before a package is chosen keeps the casino file, leaving after it removes the file.
    // The first row cancels at gamepackage, the second has pressed NEXT there and cancels at
    // existingplayer.
    for (Case const c : { Case { false, true }, Case { true, false } }) {
        Configure("");
        m_state = ViewState();
        Put(At("install/casino"), "main program");
        auto presentation = Make();
        Press(View::Language);
        Tick(*presentation);
        Press(View::KeyCode);
        Tick(*presentation);
        if (c.afterPackage) {
            Press(View::GamePackage);
            Tick(*presentation);
        }
        m_state.cancel[c.afterPackage ? View::ExistingPlayer : View::GamePackage] = true;
        EXPECT_TRUE(Tick(*presentation));
        m_state.exitAnswer = 1;
        EXPECT_FALSE(Tick(*presentation));
        EXPECT_EQ(std::filesystem::exists(At("install/casino")), c.casinoKept) << c.afterPackage;
    }
}

TEST_F(Presentation, ConfigurationShortensTheWay)
{
    struct Case {
        char const* items;
        bool keyCode;
        char const* first;
        char const* afterPackage;
    };
    // A stored key code skips the keycode step, so with the language skipped too the walk begins
    // at gamepackage. Without one it begins at keycode, and that row ends there, since its
    // afterPackage is not checked.
    Case const cases[] = {
        { "INSTALLER_SKIP_LANGUAGE_SELECTION = 1\n", true, "gamepackage", "existingplayer" },
        { "INSTALLER_SKIP_LANGUAGE_SELECTION = 1\n", false, "keycode", "existingplayer" },
        { "INSTALLER_SKIP_LANGUAGE_SELECTION = 1\nINSTALLER_SKIP_USER_REGISTRATION = 1\n", true, "gamepackage",
            "finish" },
    };
    for (auto const& c : cases) {
        Configure(c.items);
        m_state = ViewState();
        // The key code is a process-wide object; without this the "ABC" of the first row would let
        // the second one skip the step.
        common::KeyCode::Instance() = common::KeyCode();
        if (c.keyCode) {
            ASSERT_TRUE(common::KeyCode::Instance().SetKeyCode("ABC"));
        }
        auto presentation = Make();
        EXPECT_EQ(presentation->CurrentStepName(), c.first) << c.items;
        if (!c.keyCode)
            continue;
        Press(View::GamePackage);
        Tick(*presentation);
        EXPECT_EQ(presentation->CurrentStepName(), c.afterPackage) << c.items;
        // This holds for the row that skips registration as well: the view is initialised once
        // although its step is not entered.
        EXPECT_EQ(std::count(m_state.calls.begin(), m_state.calls.end(), "init existingplayer"), 1);
    }
}

TEST_F(Presentation, AnIntegrationCustomerRegistersOnTheWebPageWhenThereIsOne)
{
    struct Case {
        char const* url;
        std::vector<std::string> messages;
    };
    // Both rows go from existingplayer straight to finish, not to newplayer. With an address the
    // page is requested through one URL message; with an empty one nothing is sent. The code is
    // set as "abc" and appears in the address as "ABC".
    Case const cases[] = {
        { "", {} },
        { "https://example.test/join?c={CAMPCODE}", { "URL https://example.test/join?c=ABC " } },
    };
    for (auto const& c : cases) {
        Configure("INTEGRATION_CUSTOMER = 1\nINSTALLER_SKIP_LANGUAGE_SELECTION = 1\n");
        Put("xrs/string_gui.xrs",
            std::string("{ = GlobalStrings\n CONST_STR_REGISTRATION_URL = \"") + c.url + "\"\n}\n");
        m_state = ViewState();
        ASSERT_TRUE(common::KeyCode::Instance().SetKeyCode("abc"));
        auto presentation = Make();
        Press(View::GamePackage);
        Tick(*presentation);
        // Messages of the earlier steps are dropped, since the comparison below is with the whole
        // list.
        m_messages.clear();
        m_state.choice = 1;
        Press(View::ExistingPlayer);
        Tick(*presentation);
        EXPECT_EQ(presentation->CurrentStepName(), "finish") << c.url;
        EXPECT_EQ(m_messages, c.messages) << c.url;
    }
}

TEST_F(Presentation, RegistrationAddressesTakeEveryBracedTagAndEncodeTheValues)
{
    struct Case {
        char const* url;
        char const* code;
        char const* expected;
    };
    // The tag is replaced at each place where it stands in braces; the bare word CAMPCODE stays.
    // In values, & becomes %26 and a space %20, because a raw & would start another parameter of
    // the query.
    Case const cases[] = {
        { "https://x.test/?a={CAMPCODE}&b={CAMPCODE}&c=CAMPCODE", "K1", "https://x.test/?a=K1&b=K1&c=CAMPCODE" },
        { "https://x.test/?a={CAMPCODE}", "A&B C", "https://x.test/?a=A%26B%20C" },
        { "https://x.test/", "K1", "https://x.test/" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(InstallerPresentation::RegistrationUrl(c.url, c.code), c.expected) << c.url;
}

TEST_F(Presentation, ConnectionAndDownloadErrorsShowTheDialogWhoseClosingEndsTheRun)
{
    Configure("");
    Put("xrs/string_gui.xrs",
        "{ = GlobalStrings\n CONST_MAIN_CONNECTION_ERROR = \"Connection error\"\n CONST_MAIN_UNABLE_TO_CONNECT = "
        "\"Unable to connect\"\n CONST_MAIN_DOWNLOAD_ERROR = \"Download error\"\n CONST_MAIN_UNABLE_TO_DOWNLOAD = "
        "\"Unable to download\"\n}\n");
    for (char const* failure : { "UnableToConnect", "Downloader.DownloadError" }) {
        m_state = ViewState();
        auto presentation = Make();
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(failure));
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_EQ(presentation->CurrentStepName(), "idle");
        EXPECT_EQ(m_state.calls.back(),
            std::string(failure) == "UnableToConnect" ? "error Connection error|Unable to connect"
                                                      : "error Download error|Unable to download");
        // The idle step ignores presses, so the player cannot go on behind the error dialog.
        Press(View::Language);
        EXPECT_TRUE(Tick(*presentation));
        EXPECT_EQ(presentation->CurrentStepName(), "idle");
        m_messages.clear();
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Installer.ErrorMessageClosed"));
        msgcoord::Coordinator::Instance().ProcessQueue();
        // A second pass is there for messages queued while the first one handled the closing, such
        // as Installer.Shutdown.
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_EQ(std::count(m_messages.begin(), m_messages.end(), "Installer.Shutdown"), 1);
    }
}

TEST_F(Presentation, AFailingViewTickEndsTheInstaller)
{
    Configure("");
    auto presentation = Make();
    Press(View::Language);
    Tick(*presentation);
    // Set after the move to keycode, now the current step, and without a press: the failed tick
    // alone has to end the run.
    m_state.tickResult[View::KeyCode] = false;
    EXPECT_FALSE(Tick(*presentation));
}
