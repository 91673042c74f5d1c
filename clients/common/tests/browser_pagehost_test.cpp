// The browser host client against the pagehost stand-in, started from a
// program folder over a real record socket, with a main window on SDL's
// dummy display.
#include "common/browser/pagehostclient.h"
#include "common/browser/pagehostrecords.h"

#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "lobbyware_fixture_paths.h"
#include "platform/file/programfolder.h"
#include "platform/process/process.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using common::PagehostClient;
namespace ph = common::pagehost;

namespace {

int s_frames = 0;
// A file made at the first frame counted, for a host that must not come up before it.
std::string s_firstFrameMark;
void CountFrame()
{
    if (++s_frames == 1 && !s_firstFrameMark.empty())
        std::ofstream(s_firstFrameMark).put('\n');
}

// PATH as given for the scope.
class ScopedPath {
public:
    explicit ScopedPath(std::string const& path)
    {
        if (char const* old = std::getenv("PATH"))
            m_old = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~ScopedPath() { ::setenv("PATH", m_old.c_str(), 1); }
    ScopedPath(ScopedPath const&) = delete;
    ScopedPath& operator=(ScopedPath const&) = delete;

private:
    std::string m_old;
};

class PagehostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        ::setenv("PAGEHOST_STANDIN_LOG", (m_runtime / "pagehost.log").c_str(), 1);
        ::unsetenv("PAGEHOST_STANDIN_MODE");
        platform::SetProgramFolderForTesting(LOBBYWARE_PROGRAM_FOLDER);
        SetApplicationName("PagehostTest");
        ASSERT_TRUE(InitClientGUI(640, 480));
        PagehostClient::ResetForTesting();
        m_client.emplace();
        m_client->SetTimeout(kTimeout);
        m_hooks = FrameHookTable();
        FrameHookTable().renderFlip = &CountFrame;
        s_frames = 0;
    }
    void TearDown() override
    {
        m_client.reset();
        xExit();
        FrameHookTable() = m_hooks;
        platform::SetProgramFolderForTesting("");
        ::unsetenv("PAGEHOST_STANDIN_MODE");
        ::unsetenv("PAGEHOST_STANDIN_LOG");
        ::unsetenv("PAGEHOST_STANDIN_START_AFTER");
        s_firstFrameMark.clear();
    }

    // What the stand-ins wrote, one line per start and command.
    std::vector<std::string> HostLog() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_runtime / "pagehost.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static uint32_t MainWindowId()
    {
        return platform::NativeWindowId(static_cast<platform::WindowHandle>(sglb->mainWindow));
    }
    // The client's socket files, which go as soon as the host is in.
    bool NoSocketFileLeft() const
    {
        for (auto const& entry : std::filesystem::directory_iterator(m_runtime.Path()))
            if (entry.path().filename().string().rfind("pagehost-", 0) == 0)
                return false;
        return true;
    }

    // Long enough for a host to start on a loaded machine; the tests that
    // wait out a time-out on purpose shorten it.
    static constexpr uint32_t kTimeout = 20000;
    static constexpr uint32_t kShortTimeout = 2000;
    ScratchFolder m_runtime;
    HostGlobals m_globals;
    std::optional<PagehostClient> m_client;
    FrameHooks m_hooks;
};

TEST_F(PagehostTest, TheFirstCommandStartsTheHostAndTheOthersUseIt)
{
    // The host comes up only once the program has drawn a frame, however fast it starts.
    s_firstFrameMark = m_runtime / "first-frame";
    ::setenv("PAGEHOST_STANDIN_START_AFTER", s_firstFrameMark.c_str(), 1);
    EXPECT_EQ(m_client->Create(7, 10, 20, 300, -1), 100u);
    EXPECT_EQ(m_client->GetBrowser(), 100u);
    uint32_t const process = m_client->ProcessForTesting();
    EXPECT_NE(process, 0u);
    EXPECT_GT(s_frames, 0) << "the program kept its frames going while it waited";
    s_frames = 0;
    EXPECT_TRUE(m_client->ShowURL("https://lobby.example/start?a=1&b=2"));
    EXPECT_TRUE(m_client->StopAndHide());
    EXPECT_TRUE(m_client->Destroy());
    EXPECT_EQ(s_frames, 0) << "commands to a running host wait for nothing but its reply";
    EXPECT_EQ(m_client->GetBrowser(), 100u) << "destroying keeps the stored window";
    EXPECT_EQ(m_client->ProcessForTesting(), process);
    EXPECT_EQ(HostLog(),
        (std::vector<std::string> { "start ", "create " + std::to_string(int32_t(MainWindowId())) + " 7 10 20 300 -1",
            "show 100 https://lobby.example/start?a=1&b=2", "stop 100", "destroy 100" }));
    EXPECT_TRUE(NoSocketFileLeft()) << "the socket file goes once the host is in";

    // A new process (here: the flag set again) starts its own host even
    // while the old one still answers.
    PagehostClient::ResetForTesting();
    EXPECT_TRUE(m_client->StopAndHide());
    EXPECT_NE(m_client->ProcessForTesting(), process);
    std::vector<std::string> const log = HostLog();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[5], "start ");
    EXPECT_EQ(platform::QueryProcess(process), platform::ProcessState::Exited) << "the old host ended with its socket";

    m_client.reset();
    EXPECT_TRUE(NoSocketFileLeft());
}

TEST_F(PagehostTest, AWindowAnnouncedBeforeTheCommandIsNotItsAnswer)
{
    ::setenv("PAGEHOST_STANDIN_MODE", "stale", 1);
    EXPECT_EQ(m_client->Create(0, 0, 0, 100, 100), 100u);
    // The stand-in answers the stop and then announces window 9999 unasked.
    EXPECT_TRUE(m_client->StopAndHide());
    EXPECT_EQ(m_client->Create(0, 0, 0, 100, 100), 101u);
    EXPECT_EQ(m_client->GetBrowser(), 101u);
}

TEST_F(PagehostTest, AWindowAnnouncedBeforeTheReplyIsTheAnswer)
{
    ox::log::CaptureSink log;
    ::setenv("PAGEHOST_STANDIN_MODE", "first", 1);
    // A client that waited for an announcement behind the reply would wait
    // the whole time-out here and give no window.
    EXPECT_EQ(m_client->Create(1, 2, 3, 4, 5), 100u);
    EXPECT_EQ(m_client->Create(1, 2, 3, 4, 5), 101u);
    EXPECT_EQ(m_client->GetBrowser(), 101u);
    EXPECT_FALSE(log.Contains("Timeout"));
}

TEST_F(PagehostTest, AHungHostTimesOutAndTheClientCarriesOn)
{
    ox::log::CaptureSink log;
    ::setenv("PAGEHOST_STANDIN_MODE", "hang", 1);
    m_client->SetTimeout(kShortTimeout);
    EXPECT_FALSE(m_client->ShowURL("https://lobby.example/"));
    EXPECT_TRUE(log.Contains("PagehostClient::Send: No answer from the browser host within 2000 ms."));
    uint32_t const hung = m_client->ProcessForTesting();
    // Ended by the client, not left hanging.
    EXPECT_NE(platform::QueryProcess(hung), platform::ProcessState::Running);

    ::unsetenv("PAGEHOST_STANDIN_MODE");
    m_client->SetTimeout(kTimeout);
    EXPECT_EQ(m_client->Create(1, 2, 3, 4, 5), 100u) << "the next command starts a fresh host";
    EXPECT_TRUE(m_client->ShowURL("https://lobby.example/"));
    std::vector<std::string> const lines = HostLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "start hang"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "start "), 1);
}

TEST_F(PagehostTest, AHostThatNeverAnnouncesTheWindowGivesNoWindow)
{
    ox::log::CaptureSink log;
    ::setenv("PAGEHOST_STANDIN_MODE", "nowindow", 1);
    m_client->SetTimeout(kShortTimeout);
    EXPECT_EQ(m_client->Create(1, 2, 3, 4, 5), 0u);
    EXPECT_TRUE(log.Contains(
        "common.pagehostclient: PagehostClient::Create: Timeout of 2000 ms when trying to create new browser window."));
    // The host itself still answers.
    EXPECT_TRUE(m_client->StopAndHide());
}

TEST_F(PagehostTest, AHostThatEndsWithoutAnnouncingItselfIsNotWaitedFor)
{
    ox::log::CaptureSink log;
    ::setenv("PAGEHOST_STANDIN_MODE", "quit", 1);
    // Were the client to wait for the time-out, this test would take a minute.
    m_client->SetTimeout(60000);
    EXPECT_FALSE(m_client->StopAndHide());
    EXPECT_TRUE(log.Contains("PagehostClient::Connected: The browser host did not announce itself within 60000 ms."));
    EXPECT_TRUE(NoSocketFileLeft());
}

TEST_F(PagehostTest, WithoutTheProgramInTheProgramFolderNothingStarts)
{
    ox::log::CaptureSink log;
    ScratchFolder empty;
    platform::SetProgramFolderForTesting(empty.Path());
    // A pagehost elsewhere on the search path must not be taken either.
    std::string const path
        = std::string(LOBBYWARE_PROGRAM_FOLDER) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ScopedPath searchPath(path);
    EXPECT_EQ(m_client->Create(1, 2, 3, 4, 5), 0u);
    EXPECT_FALSE(m_client->ShowURL("https://lobby.example/"));
    EXPECT_TRUE(
        log.Contains("PagehostClient::Connected: Failed to start browser host '" + empty.Path() + "/pagehost'."));
    EXPECT_TRUE(HostLog().empty());
    EXPECT_TRUE(NoSocketFileLeft());
}

TEST(PagehostRecordTest, RecordsKeepTheirLayout)
{
    std::vector<uint8_t> const create = ph::CreateRecord(0x11223344, 5, -6, 7, 8, 9);
    ASSERT_EQ(create.size(), 8u + 24u);
    EXPECT_EQ(std::vector<uint8_t>(create.begin(), create.begin() + 12),
        (std::vector<uint8_t> { 1, 0, 0, 0, 24, 0, 0, 0, 0x44, 0x33, 0x22, 0x11 }));
    ph::Command command;
    ASSERT_TRUE(ph::ParseCommand(create.data(), create.size(), command));
    EXPECT_EQ(int32_t(command.values[2]), -6);

    // The URL field: NUL-filled behind a short URL; a long one fills it and
    // is cut, leaving no NUL.
    std::vector<uint8_t> const shortURL = ph::ShowURLRecord(3, "http://a/");
    ASSERT_EQ(shortURL.size(), 8u + 1028u);
    EXPECT_EQ(shortURL[4], 0x04);
    EXPECT_EQ(shortURL[5], 0x04);
    EXPECT_EQ(shortURL.back(), 0);
    std::string const longURL(1500, 'u');
    std::vector<uint8_t> const cut = ph::ShowURLRecord(3, longURL);
    ASSERT_EQ(cut.size(), 8u + 1028u);
    EXPECT_EQ(cut.back(), 'u');
    ASSERT_TRUE(ph::ParseCommand(cut.data(), cut.size(), command));
    EXPECT_EQ(command.url, longURL.substr(0, 1024));

    // A length field that does not match, an unknown command, a short record.
    std::vector<uint8_t> wrong = ph::WindowRecord(ph::kStopAndHide, 1);
    wrong[4] = 5;
    EXPECT_FALSE(ph::ParseCommand(wrong.data(), wrong.size(), command));
    std::vector<uint8_t> unknown = ph::WindowRecord(ph::kStopAndHide, 1);
    unknown[0] = 9;
    EXPECT_FALSE(ph::ParseCommand(unknown.data(), unknown.size(), command));
    EXPECT_FALSE(ph::ParseCommand(create.data(), 7, command));

    ph::HostRecord record;
    std::vector<uint8_t> const announcement = ph::AnnouncementRecord(ph::kBrowserCreated, 42);
    ASSERT_TRUE(ph::ParseHostRecord(announcement.data(), announcement.size(), record));
    EXPECT_EQ(record.kind, ph::HostRecord::Announcement);
    EXPECT_EQ(record.value, 42u);
    std::vector<uint8_t> const other = ph::AnnouncementRecord(0x0010, 42);
    EXPECT_FALSE(ph::ParseHostRecord(other.data(), other.size(), record)) << "only the two announcements";
    std::vector<uint8_t> const reply = ph::ReplyRecord(0);
    ASSERT_TRUE(ph::ParseHostRecord(reply.data(), reply.size(), record));
    EXPECT_EQ(record.kind, ph::HostRecord::Reply);
    EXPECT_FALSE(ph::ParseHostRecord(reply.data(), 3, record));
}

} // namespace
