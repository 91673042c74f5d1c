#include "busrecorder.h"

#include "common/config/configmainxrs.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/recordingprogram.h"
#include "groundwork/testing/tempfolder.h"
#include "hubframe/urldispatcher/urldispatcher.h"
#include "platform/file/programfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using hubframe::URLDispatcher;

// Taken before any test loads the configuration.
common::ConfigMainXrs const s_unloadedConfig = common::ConfigMainXrs::Instance();

class URLDispatcherTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // getenv gives null for an unset variable, which a std::string cannot be made from.
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        InstallProgram(At("bin/xdg-open"));
        ::setenv("PATH", (At("bin") + ":" + m_savedPath).c_str(), 1);
        // The program folder starts without a browser in it; tests that want the browser window
        // install one.
        std::filesystem::create_directories(At("program"));
        platform::SetProgramFolderForTesting(At("program"));
        Configure("");
        // The callbacks use members of the fixture, so the dispatcher must not outlive it. The
        // success flag is read at each call, which lets a test change the answer midway.
        m_dispatcher = std::make_unique<URLDispatcher>(URLDispatcher::Services {
            [this](std::string const& page) {
                m_requests.push_back("page " + page);
                return m_requestsSucceed;
            },
            [this](std::string const& page) {
                m_requests.push_back("session page " + page);
                return m_requestsSucceed;
            },
            [] { return true; },
            [this](std::string const& caption, std::string const& text) { m_notices.push_back(caption + ": " + text); },
        });
        ASSERT_TRUE(m_dispatcher->Init());
    }
    void TearDown() override
    {
        // The dispatcher goes first, while the strings and the configuration it uses are still in
        // place.
        m_dispatcher.reset();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        common::ConfigMainXrs::Instance() = s_unloadedConfig;
        ::setenv("PATH", m_savedPath.c_str(), 1);
        platform::SetProgramFolderForTesting("");
        TempFolder::TearDown();
    }
    void Configure(std::string const& items)
    {
        Put(At("install/xrs/config_common_main.xrs"), "{ = Config\n" + items + "}\n");
        // Putting the unloaded copy back makes the configuration forget what it read, so the next
        // use reads the file just written.
        common::ConfigMainXrs::Instance() = s_unloadedConfig;
    }
    static void InstallProgram(std::string const& path) { InstallRecordingProgram(path); }
    static void SetString(std::string const& key, std::string const& text)
    {
        ResourceStrings::StringListManager::GetSharedInstance().SetString(key, text, "");
    }
    std::vector<std::string> ArgumentsOf(std::string const& program, size_t count)
    {
        // The count is the number of arguments expected over all runs recorded so far, not just in
        // the latest one.
        return RecordedArguments(At(program), count);
    }
    std::vector<std::string> Opened(size_t count) { return ArgumentsOf("bin/xdg-open", count); }
    void Send(std::string const& name, std::vector<std::string> const& arguments = {})
    {
        Post(name, arguments);
        // What the handler posts arrives one pass later.
        Passes(2);
    }
    // Passes of the main loop, each 100 ms later on the clock.
    void Later(int passes)
    {
        for (int i = 0; i < passes; ++i) {
            // The clock moves first, so that this pass already sees the new time.
            m_clock.Advance(100);
            Passes();
        }
    }

    HostGlobals m_globals;
    FakeClock m_clock;
    BusRecorder m_bus;
    std::string m_savedPath;
    bool m_requestsSucceed { true };
    std::vector<std::string> m_requests;
    std::vector<std::string> m_notices;
    std::unique_ptr<URLDispatcher> m_dispatcher;
};

TEST_F(URLDispatcherTest, URLOpensTheAddressAKeyChainLeadsTo)
{
    // Followed in two steps: HOME_LINK gives SITE_LINK, which gives the address. The plain address
    // sent afterwards is no key and is used as it stands.
    SetString("HOME_LINK", "SITE_LINK");
    SetString("SITE_LINK", "https://casino.example/home?a=1&b=2");
    Send("URL", { "HOME_LINK" });
    Send("URL", { "http://casino.example/plain" });
    // The two openers run side by side and may write in either order.
    std::vector<std::string> opened = Opened(2);
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(
        opened, (std::vector<std::string> { "http://casino.example/plain", "https://casino.example/home?a=1&b=2" }));
}

TEST_F(URLDispatcherTest, OnlyWebAddressesAreOpened)
{
    // Two keys that lead to each other: the lookup has to end, and what remains is refused like
    // any other text that is no web address.
    SetString("LOOP_A", "LOOP_B");
    SetString("LOOP_B", "LOOP_A");
    ox::log::CaptureSink logged;
    for (char const* refused : { "file:///etc/passwd", "javascript:alert(1)", "https://casino.example/\"onclick=x",
             "https://casino.example/<script>", "ftp://casino.example/", "/etc/passwd", "LOOP_A" }) {
        // Sent both ways, since each message has a check and a log text of its own. The title
        // given to GIZMO keeps it from failing on the argument count instead.
        Send("URL", { refused });
        Send("GIZMO", { refused, "Title" });
    }
    Send("URL", {});
    EXPECT_TRUE(logged.Contains("hubframe.urldispatcher: InvokeBrowser : Invalid number of message arguments."));
    EXPECT_TRUE(logged.Contains("InvokeBrowser: Refused to open what is not a web address: file:///etc/passwd"));
    EXPECT_TRUE(logged.Contains("InvokeGizmo: Refused to open what is not a web address: javascript:alert(1)"));
    // Only the last, good one reaches the opener.
    Send("URL", { "https://casino.example/ok" });
    // The browser window is not installed here, so an address let through by either message would
    // show up in this same record.
    EXPECT_EQ(Opened(1), std::vector<std::string> { "https://casino.example/ok" });
    EXPECT_FALSE(std::filesystem::exists(At("program/browser.args")));
}

TEST_F(URLDispatcherTest, GizmoStartsTheBrowserWindowAndReportsItsEndOnce)
{
    InstallProgram(At("program/browser"));
    SetString("TITLE_KEY", "My account");
    ox::log::CaptureSink logged;
    // GIZMO needs at least an address and a title.
    Send("GIZMO", { "https://casino.example/only-url" });
    EXPECT_TRUE(logged.Contains("InvokeGizmo : Invalid number of message arguments."));

    // The title is looked up as a string key, and the empty third argument selects browser.ini.
    Send("GIZMO", { "https://casino.example/account", "TITLE_KEY", "" });
    // Five pairs of switch and value: the address is at index 1 and the configuration file at
    // index 7.
    EXPECT_EQ(ArgumentsOf("program/browser", 10),
        (std::vector<std::string> { "/URL", "https://casino.example/account", "/BUDDY", "", "/TITLE", "My account",
            "/CONFIG", "browser.ini", "/ISOPENED", "" }));
    // The stand-in has ended: the next polls report it once and stop.
    for (int i = 0; i < 500 && !m_bus.Has("Dadur.Closed"); ++i) {
        // The program ends in real time but is polled on the fake clock, so both have to move: 10
        // ms of sleep and 100 ms of clock in each round, for up to 500 rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Later(1);
    }
    // Half a second more on the clock, in which a poll still running would report the end again.
    Later(5);
    EXPECT_EQ(m_bus.Count("Dadur.Closed"), 1u);
    // No alarm is left, so the polling has stopped.
    EXPECT_EQ(timer::Timer::Instance().GetAlarmCount(), 0u);

    // Removes the first run's arguments, which would otherwise be read in place of the second
    // run's.
    std::filesystem::remove(At("program/browser.args"));
    Send("GIZMO", { "https://casino.example/help", "Help", "help.ini" });
    EXPECT_EQ(ArgumentsOf("program/browser", 10)[7], "help.ini");
}

TEST_F(URLDispatcherTest, GizmoWithoutTheBrowserProgramOpensTheDesktopsBrowser)
{
    Send("GIZMO", { "https://casino.example/account", "Title" });
    EXPECT_EQ(Opened(1), std::vector<std::string> { "https://casino.example/account" });
    // Gives a poll time to report; none does, because the desktop's browser is not watched for its
    // end.
    Later(3);
    EXPECT_FALSE(m_bus.Has("Dadur.Closed"));
}

TEST_F(URLDispatcherTest, HelpPagesFollowTheConfiguration)
{
    // The window is available, so it is the configuration and not a missing program that sends the
    // first page to the desktop's browser.
    InstallProgram(At("program/browser"));
    Send("HELPURL", { "https://casino.example/rules", "Rules" });
    EXPECT_EQ(Opened(1), std::vector<std::string> { "https://casino.example/rules" });
    EXPECT_FALSE(std::filesystem::exists(At("program/browser.args")));

    // Changed while the dispatcher is alive; the next message already follows it.
    Configure("USE_GIZMO_FOR_HELP_TEXT_LOBBY = TRUE\n");
    Send("HELPURL", { "https://casino.example/rules", "Rules" });
    EXPECT_EQ(ArgumentsOf("program/browser", 10)[1], "https://casino.example/rules");
}

TEST_F(URLDispatcherTest, PortalPagesAreAskedForOneAtATime)
{
    Configure("PLX_PAGES_OPEN_IN_GIZMO = cashier\n");
    Send("PLX.OpenPortalPage", { "account" });
    // Dropped and not queued, because the account page is still pending: no request is made and no
    // second loading view opens.
    Send("PLX.OpenPortalSessionPage", { "cashier" });
    EXPECT_EQ(m_requests, std::vector<std::string> { "page account" });
    EXPECT_EQ(m_bus.Starting("LoadingView."), std::vector<std::string> { "LoadingView.Open" });

    // An answer for another page changes nothing.
    Send("PLX.URL", { "cashier", "https://portal.example/cashier" });
    EXPECT_EQ(m_bus.Count("LoadingView.Close"), 0u);

    // The answer names the pending page, so the view closes, the address opens, and another page
    // can be asked for.
    Send("PLX.URL", { "account", "https://portal.example/account" });
    EXPECT_EQ(m_bus.Count("LoadingView.Close"), 1u);
    EXPECT_EQ(Opened(1), std::vector<std::string> { "https://portal.example/account" });

    // Has to be sent again, since the earlier request was dropped.
    Send("PLX.OpenPortalSessionPage", { "cashier" });
    EXPECT_EQ(m_requests.back(), "session page cashier");
    Send("PLX.SessionURL", { "cashier", "https://portal.example/cashier" });
    // A page listed for the browser window, which is missing here: the desktop's browser.
    EXPECT_EQ(Opened(2)[1], "https://portal.example/cashier");
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(URLDispatcherTest, PortalFailuresAreShownOnlyForThePendingPage)
{
    SetString("CONST_PLX_PORTAL_ERROR_TITLE", "Portal");
    SetString("CONST_PLX_PORTAL_UNAVAILABLE", "Unavailable");
    SetString("CONST_PLX_PORTAL_URL_ERROR", "No address");

    // No page is pending yet, so the failure is not shown.
    Send("PLX.URLFailed", { "PLXUnavailableFault" });
    EXPECT_TRUE(m_notices.empty());

    struct Case {
        char const* failure;
        std::vector<std::string> arguments;
        char const* notice;
    };
    // A known fault selects its own text and an unknown one the general text. An answer whose
    // address is no web address counts as a failure too. The second case shows that a session
    // failure also ends a request made for a plain page.
    Case const cases[] = {
        { "PLX.URLFailed", { "PLXUnavailableFault" }, "Portal: Unavailable" },
        { "PLX.SessionURLFailed", { "unknown" }, "Portal: No address" },
        { "PLX.URL", { "account", "file:///etc/passwd" }, "Portal: No address" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.failure);
        m_notices.clear();
        m_bus.Clear();
        // Accepted in each round only because the failure before it cleared the pending page.
        Send("PLX.OpenPortalPage", { "account" });
        Send(c.failure, c.arguments);
        EXPECT_EQ(m_notices, std::vector<std::string> { c.notice });
        EXPECT_EQ(
            m_bus.Starting("LoadingView."), (std::vector<std::string> { "LoadingView.Open", "LoadingView.Close" }));
    }
    EXPECT_FALSE(std::filesystem::exists(At("bin/xdg-open.args")));
}

TEST_F(URLDispatcherTest, ARefusedPortalRequestIsUndone)
{
    m_requestsSucceed = false;
    ox::log::CaptureSink logged;
    // The loading view opens before the request is made, so a refusal has to close it again.
    Send("PLX.OpenPortalPage", { "account" });
    EXPECT_TRUE(logged.Contains("hubframe.urldispatcher: URLDispatcher: OpenPLXURL() failed"));
    EXPECT_EQ(m_bus.Starting("LoadingView."), (std::vector<std::string> { "LoadingView.Open", "LoadingView.Close" }));
    m_requestsSucceed = true;
    Send("PLX.OpenPortalPage", { "account" });
    // The second request gets through, so the refused one left no page pending.
    EXPECT_EQ(m_requests.size(), 2u);
}

} // namespace

namespace {

// The dispatcher as its factory makes it: the player session asks for the
// page, and without a connection the request is refused at once.
TEST_F(URLDispatcherTest, TheFactoryMadeDispatcherAsksThePlayerSession)
{
    // With two dispatchers listening, each message would be handled twice and the loading view
    // messages would double.
    m_dispatcher.reset();
    URLDispatcher dispatcher;
    dispatcher.Init();
    ox::log::CaptureSink logged;
    Send("PLX.OpenPortalPage", { "account" });
    EXPECT_EQ(m_bus.Starting("LoadingView."), (std::vector<std::string> { "LoadingView.Open", "LoadingView.Close" }));
    EXPECT_TRUE(logged.Contains("hubframe.urldispatcher: URLDispatcher: OpenPLXURL() failed"));
}

} // namespace
