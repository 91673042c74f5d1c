// The casino program itself, started in a test installation folder on a
// virtual X display of its own: the lobby it draws, its exit through the
// test hook, and the single-instance lock.
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/screenshot.h"
#include "groundwork/testing/virtualdisplay.h"
#include "platform/file/fonts.h"
#include "platform/image/image.h"
#include "platform/ipc/namedmutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A started casino program; Wait gives its exit code, or -1 when it did not
// end in time (it is killed then).
class CasinoProcess {
public:
    CasinoProcess(std::string const& folder, std::string const& display, std::vector<std::string> const& environment)
    {
        m_pid = fork();
        if (m_pid != 0)
            return;
        if (chdir(folder.c_str()) != 0)
            _exit(120);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        // What the program stores for the player stays in the folder too.
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        unsetenv("CASINO_TEST_SHUTDOWN_FRAMES");
        unsetenv("CASINO_TEST_SCREENSHOT");
        unsetenv("CASINO_TEST_RESTART");
        for (auto const& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        std::string const errors = folder + "/stderr-" + std::to_string(getpid()) + ".txt";
        if (!freopen(errors.c_str(), "w", stderr))
            _exit(121);
        execl(CASINO_HOST_PROGRAM, "casino", static_cast<char*>(nullptr));
        _exit(122);
    }
    ~CasinoProcess()
    {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    CasinoProcess(CasinoProcess const&) = delete;
    CasinoProcess& operator=(CasinoProcess const&) = delete;

    int Wait(std::chrono::milliseconds limit)
    {
        auto const end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_done = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    [[nodiscard]] bool Running() { return !m_done && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Ends the program at once, as a crash or a kill from outside would.
    void Kill()
    {
        if (m_pid <= 0 || m_done)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_done = true;
    }
    [[nodiscard]] std::string Errors(std::string const& folder) const
    {
        return ScratchFolder::Read(folder + "/stderr-" + std::to_string(m_pid) + ".txt");
    }

private:
    pid_t m_pid { -1 };
    bool m_done { false };
};

struct Colour {
    int r, g, b;
};

class CasinoHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VirtualDisplay::HasProgram("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        if (platform::FindSystemFont("DejaVuSans.ttf").empty()
            || platform::FindSystemFont("DejaVuSans-Bold.ttf").empty())
            GTEST_SKIP() << "the DejaVu fonts are not installed (fonts-dejavu-core)";
        m_display.emplace();
        ASSERT_FALSE(m_display->Name().empty()) << "Xvfb could not start a display";
        MakeInstallation();
    }

    // The seed's resource files, with a catalogue of three games of which
    // two are installed, and the string files the installer would leave.
    void MakeInstallation()
    {
        std::string const folder = m_folder.Path();
        std::filesystem::create_directories(folder + "/xrs");
        for (auto const& entry : std::filesystem::directory_iterator(CASINO_DEMO_SEED "/xrs"))
            std::filesystem::copy_file(entry.path(), folder + "/xrs/" + entry.path().filename().string(),
                std::filesystem::copy_options::overwrite_existing);
        Put("games.xrs",
            "{ = Game\n name = Blackjack\n id = 101\n module = blackjack\n Showname = GAME_BLACKJACK\n}\n"
            "{ = Game\n name = Roulette\n id = 102\n module = roulette\n Showname = GAME_ROULETTE\n}\n"
            "{ = Game\n name = Poker\n id = 103\n module = poker\n Showname = GAME_POKER\n}\n");
        Put("modstatus.lst",
            "modstatus = Main, 1\nmodstatus = Blackjack, 1\nmodstatus = Roulette, 0\n"
            "modstatus = Poker, 1\n");
        if (!std::filesystem::exists(folder + "/xrs/string_gui.xrs"))
            Put("xrs/string_gui.xrs", "{ = GlobalStrings\n}\n");
        Put("xrs/string_customer.xrs",
            "{ = GlobalStrings\n GAME_BLACKJACK = \"Blackjack\"\n GAME_ROULETTE = \"Roulette\"\n"
            " GAME_POKER = \"Texas Hold'em\"\n}\n");
    }

    void Put(std::string const& name, std::string const& text)
    {
        std::ofstream(m_folder / name, std::ios::binary) << text;
    }

    CasinoProcess Start(std::vector<std::string> const& environment)
    {
        return CasinoProcess(m_folder.Path(), m_display->Name(), environment);
    }

    // The PNG's pixels (0xAARRGGBB), or empty with the reason.
    static std::vector<uint32_t> Open(std::string const& path, std::string& reason)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> const bytes((std::istreambuf_iterator<char>(in)), {});
        platform::DecodedImage image;
        if (image.Decode(bytes.data(), bytes.size(), static_cast<int>(platform::ImageFormat::Png), reason)
            != platform::ImageStatus::Ok)
            return {};
        if (image.GetSize().width != kWidth || image.GetSize().height != kHeight) {
            reason = "the screenshot is not 800 x 600";
            return {};
        }
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        if (!image.CopyPixels(pixels.data(), reason))
            return {};
        return pixels;
    }

    static Colour At(std::vector<uint32_t> const& shot, int x, int y)
    {
        uint32_t const p = shot[size_t(y) * kWidth + size_t(x)];
        return { int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF) };
    }
    static bool Near(Colour a, Colour b, int tolerance = 24)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }
    // Dark pixels of the rectangle: drawn text on the light card.
    static int Ink(std::vector<uint32_t> const& shot, int x, int y, int w, int h)
    {
        int count = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                Colour const c = At(shot, i, j);
                count += c.r + c.g + c.b < 3 * 140;
            }
        return count;
    }
    // Light pixels of the rectangle: the title on the accent band.
    static int Light(std::vector<uint32_t> const& shot, int x, int y, int w, int h)
    {
        int count = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                Colour const c = At(shot, i, j);
                count += c.r > 200 && c.g > 200 && c.b > 200;
            }
        return count;
    }

    // True while a live casino holds the single-instance lock, which lives in
    // the programs' data folder. Looking joins the lock for a moment: a start
    // in that moment finds it taken.
    bool LockHeld() const
    {
        char const* const saved = std::getenv("XDG_DATA_HOME");
        std::string const before = saved ? saved : "";
        ::setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
        platform::NamedMutex lock;
        bool const open = lock.Open("KESTRUM_Casino");
        if (saved)
            ::setenv("XDG_DATA_HOME", before.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        return open;
    }

    ScratchFolder m_folder;
    std::optional<VirtualDisplay> m_display;
};

Colour const kAccent { 30, 111, 217 };
Colour const kPage { 244, 246, 249 };
Colour const kCard { 255, 255, 255 };
Colour const kRow { 248, 250, 252 };

// Rows of the lobby window: 36 pixels high, 44 apart, from y 196.
int RowTop(int row) { return 196 + row * 44; }

} // namespace

TEST_F(CasinoHost, ShowsTheInstalledGamesByNameAndEndsOnShutDown)
{
    CasinoProcess casino = Start({ "CASINO_TEST_SHUTDOWN_FRAMES=25", "CASINO_TEST_SCREENSHOT=lobby" });
    ASSERT_EQ(casino.Wait(std::chrono::seconds(60)), 0) << casino.Errors(m_folder.Path());

    std::string reason;
    std::vector<uint32_t> const shot = Open(m_folder / "screenshots/lobby.png", reason);
    ASSERT_FALSE(shot.empty()) << reason;
    if (char const* keep = std::getenv("CASINO_LOBBY_SHOT"))
        std::filesystem::copy_file(
            m_folder / "screenshots/lobby.png", keep, std::filesystem::copy_options::overwrite_existing);

    EXPECT_TRUE(Near(At(shot, 10, 10), kAccent)) << "the accent band";
    EXPECT_GT(Light(shot, 40, 30, 300, 40), 200) << "the casino's name on the band";
    EXPECT_TRUE(Near(At(shot, 10, 300), kPage)) << "the page";
    EXPECT_TRUE(Near(At(shot, 400, 550), kCard)) << "the card";
    EXPECT_GT(Ink(shot, 56, 146, 300, 28), 100) << "the heading";
    // Two installed games in catalogue order; the uninstalled one between
    // them in the catalogue is left out, and the rows beyond are hidden.
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(Near(At(shot, 58, RowTop(row) + 18), kAccent)) << "row " << row << "'s mark";
        EXPECT_TRUE(Near(At(shot, 600, RowTop(row) + 18), kRow)) << "row " << row;
        EXPECT_GT(Ink(shot, 76, RowTop(row) + 6, 60, 24), 40) << "row " << row << "'s name";
    }
    EXPECT_EQ(Ink(shot, 165, RowTop(0) + 6, 40, 24), 0) << "\"Blackjack\" ends before x 165";
    EXPECT_GT(Ink(shot, 165, RowTop(1) + 6, 40, 24), 20) << "\"Texas Hold'em\" goes on beyond it";
    for (int row = 2; row < 8; ++row)
        EXPECT_TRUE(Near(At(shot, 58, RowTop(row) + 18), kCard)) << "row " << row << " hidden";
    EXPECT_GT(Ink(shot, 40, 572, 300, 18), 20) << "the footer";
    // The inbox (empty: the demo has no messaging server) answers the state
    // flow's request for its list once the lobby is drawn: "No new messages",
    // right-justified on the band; the texts drawn before stay.
    EXPECT_GT(Light(shot, 620, 24, 140, 48), 60) << "the line's end near the band's right edge";
    EXPECT_EQ(Light(shot, 470, 24, 60, 48), 0) << "a short line starts well right of the title";
    EXPECT_TRUE(Near(At(shot, 790, 10), kAccent)) << "the band around it";
}

TEST_F(CasinoHost, TheBandStaysPlainWithoutPlayerMessages)
{
    std::string main = ScratchFolder::Read(m_folder / "xrs/config_common_main.xrs");
    main.insert(main.rfind('}'), "    NOTEWIRE_ENABLED = 0\n");
    Put("xrs/config_common_main.xrs", main);
    CasinoProcess casino = Start({ "CASINO_TEST_SHUTDOWN_FRAMES=25", "CASINO_TEST_SCREENSHOT=plain" });
    ASSERT_EQ(casino.Wait(std::chrono::seconds(60)), 0) << casino.Errors(m_folder.Path());
    std::string reason;
    std::vector<uint32_t> const shot = Open(m_folder / "screenshots/plain.png", reason);
    ASSERT_FALSE(shot.empty()) << reason;
    // No inbox and no tournament server: nothing answered, nothing told.
    EXPECT_EQ(Light(shot, 470, 24, 290, 48), 0) << "nothing on the band's right end";
    EXPECT_GT(Light(shot, 40, 30, 300, 40), 200) << "the casino's name";
    EXPECT_GT(Ink(shot, 76, RowTop(0) + 6, 60, 24), 40) << "the first game's name";
}

TEST_F(CasinoHost, ASecondStartFindsTheLockAndTheLockGoesWithTheFirst)
{
    // The first keeps running until the test ends it.
    CasinoProcess first = Start({ "CASINO_TEST_SHUTDOWN_FRAMES=100000" });
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!LockHeld() && first.Running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(LockHeld()) << first.Errors(m_folder.Path());

    CasinoProcess second = Start({});
    EXPECT_EQ(second.Wait(std::chrono::seconds(60)), 0);
    EXPECT_NE(second.Errors(m_folder.Path()).find("another casino is running"), std::string::npos);
    EXPECT_TRUE(first.Running()) << "the second start left the first alone";

    // The lobby is on the display itself, not only in the program's buffer:
    // its accent band fills most of an 800-pixel-wide strip.
    if (VirtualDisplay::HasProgram("xwd") && VirtualDisplay::HasProgram("convert")) {
        int accent = 0;
        std::string reason;
        while (accent <= 800 * 80 && first.Running() && std::chrono::steady_clock::now() < until) {
            std::vector<uint32_t> const root
                = ShootScreen(m_display->Name(), m_folder / "root.png", 0, 0, 1024, 768, reason);
            ASSERT_FALSE(root.empty()) << reason;
            accent = 0;
            for (uint32_t const p : root)
                accent += Near({ int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF) }, { 30, 111, 217 }, 8);
        }
        EXPECT_GT(accent, 800 * 80) << "the lobby's band on the display";
    }

    ASSERT_TRUE(first.Running()) << first.Errors(m_folder.Path());
    first.Kill();
    EXPECT_FALSE(LockHeld()) << "the lock went with the first";
    CasinoProcess third = Start({ "CASINO_TEST_SHUTDOWN_FRAMES=2" });
    EXPECT_EQ(third.Wait(std::chrono::seconds(60)), 0) << third.Errors(m_folder.Path());
    EXPECT_EQ(third.Errors(m_folder.Path()).find("another casino is running"), std::string::npos);
}

TEST_F(CasinoHost, AFailedStartEndsWithCodeOne)
{
    // Without the sound definitions the lobby start-up fails.
    std::filesystem::remove(m_folder / "xrs/gui_casino_sounddef.xrs");
    CasinoProcess casino = Start({ "CASINO_TEST_SHUTDOWN_FRAMES=25" });
    EXPECT_EQ(casino.Wait(std::chrono::seconds(60)), 1);
    EXPECT_NE(casino.Errors(m_folder.Path()).find("the lobby could not start"), std::string::npos);
}

TEST_F(CasinoHost, ARestartStartsTheProgramAgainAndTheLogFileTellsBothRuns)
{
    Put("logging.cfg", "");
    // The first run restarts; the run it starts takes the screenshot and
    // shuts down.
    CasinoProcess first
        = Start({ "CASINO_TEST_SHUTDOWN_FRAMES=10", "CASINO_TEST_SCREENSHOT=again", "CASINO_TEST_RESTART=1" });
    ASSERT_EQ(first.Wait(std::chrono::seconds(60)), 0) << first.Errors(m_folder.Path());
    EXPECT_EQ(first.Errors(m_folder.Path()).find("could not start again"), std::string::npos);

    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool shown = false;
    while (std::chrono::steady_clock::now() < until) {
        // Looked at only once the second run shows its lobby, so that the
        // look never takes the lock before the second run does.
        shown = shown || std::filesystem::exists(m_folder / "screenshots/again.png");
        if (shown && !LockHeld())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shown) << "the program started again showed its lobby";
    EXPECT_FALSE(LockHeld()) << "and ended, leaving the lock";

    std::string const log = ScratchFolder::Read(m_folder / "logs/casino.txt");
    EXPECT_NE(log.find("hubframe.casinobusiness: OnApplicationRestart(): Restarting application."), std::string::npos)
        << log;
    EXPECT_NE(log.find("hubframe.casinobusiness: OnApplicationShutDown(): Shutting down application."), std::string::npos)
        << log;
}
