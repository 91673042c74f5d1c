// The casino program itself, started in a test installation folder on a
// virtual X display of its own: the lobby it draws, its exit through the
// test hook, and the single-instance lock.
#include "groundwork/testing/ownmounts.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/screenshot.h"
#include "groundwork/testing/virtualdisplay.h"
#include "platform/file/fonts.h"
#include "platform/image/image.h"
#include "platform/ipc/namedmutex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A child process that runs `body` (which ends in an exec); Wait gives its
// exit code, or -1 when it did not end in time (it is killed then).
class ChildProcess {
public:
    template<typename Body> explicit ChildProcess(Body const& body)
    {
        m_pid = fork();
        if (m_pid != 0)
            return;
        body();
        _exit(122);
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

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
    [[nodiscard]] bool Running()
    {
        // An ended child is reaped once, and never signalled after.
        if (!m_done && waitpid(m_pid, nullptr, WNOHANG) != 0)
            m_done = true;
        return !m_done;
    }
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

// The casino program in `folder` with the display and the tests' own folders.
class CasinoProcess : public ChildProcess {
public:
    CasinoProcess(std::string const& folder, std::string const& display, std::vector<std::string> const& environment)
        : ChildProcess([&] {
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
        })
    {
    }
};

// `program` run as root in `folder` with mounts of its own and exactly the
// environment given, as sudo -E hands a user's environment to root; its
// standard output and error go to `log`.
class RootRun : public ChildProcess {
public:
    RootRun(OwnMounts const& mounts, std::string const& folder, std::string const& program,
        std::vector<std::string> arguments, std::vector<std::string> environment, std::string const& log)
        : ChildProcess([&] {
            std::vector<char*> argv { const_cast<char*>(program.c_str()) };
            for (auto& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& entry : environment)
                envp.push_back(entry.data());
            envp.push_back(nullptr);
            int const out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out < 0 || dup2(out, 1) != 1 || dup2(out, 2) != 2 || chdir(folder.c_str()) != 0 || !mounts.Enter())
                _exit(120);
            execve(program.c_str(), argv.data(), envp.data());
        })
    {
    }
};

// The processes whose program is the file `path`.
std::vector<pid_t> ProcessesOf(std::string const& path)
{
    std::vector<pid_t> found;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::string const name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        std::filesystem::path const program = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && program == path)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// A user id that names no account here.
uid_t UnusedUserId()
{
    uid_t id = 61000;
    while (getpwuid(id))
        ++id;
    return id;
}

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

    // Whether, within `limit`, more than `least` pixels of the display are
    // ones that `counted` picks, whoever drew them.
    template<typename Counted> bool DisplayShows(Counted const& counted, int least, std::chrono::seconds limit)
    {
        auto const until = std::chrono::steady_clock::now() + limit;
        std::string reason;
        do {
            std::vector<uint32_t> const root
                = ShootScreen(m_display->Name(), m_work / "root.png", 0, 0, 1024, 768, reason);
            int count = 0;
            for (uint32_t const p : root)
                count += counted(Colour { int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF) });
            if (count > least)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    // Whether the lobby's accent band comes up on the display within `limit`.
    bool LobbyOnDisplay(std::chrono::seconds limit)
    {
        return DisplayShows([](Colour c) { return Near(c, { 30, 111, 217 }, 8); }, 800 * 80, limit);
    }

    // Why a root run with mounts of its own cannot be watched on the display
    // here; empty when it can.
    static std::string WhyNoRootRun()
    {
        if (!OwnMounts::Possible())
            return "needs root and mounts of its own (unshare)";
        if (!VirtualDisplay::HasProgram("xwd") || !VirtualDisplay::HasProgram("convert"))
            return "needs xwd and convert to look at the display";
        return {};
    }

    // Root's home in the password database, which a root run that another
    // user invoked keeps its files below.
    static std::string RootsHome()
    {
        passwd const* root = getpwuid(0);
        return root && root->pw_dir ? root->pw_dir : "/root";
    }

    // The installation's own copy of the program, root's, as an installation holds it.
    void InstallProgram()
    {
        std::filesystem::copy_file(
            CASINO_HOST_PROGRAM, m_folder / "casino", std::filesystem::copy_options::overwrite_existing);
        chmod((m_folder / "casino").c_str(), 0755);
    }

    ScratchFolder m_folder;
    ScratchFolder m_work;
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
    EXPECT_NE(
        log.find("hubframe.casinobusiness: OnApplicationShutDown(): Shutting down application."), std::string::npos)
        << log;
}

// The installer's root run, which a user invoked (sudo), finishes with the
// updater: it starts root's casino as that user, in that user's own
// environment and not in what the invocation kept, and the lobby comes up,
// with what the program writes relocated into that user's data folder. The
// user's account lives in the run's own account database, root's home is
// the test's, so that nothing of the machine's is touched.
TEST_F(CasinoHost, AnUpdateThatAUserInvokedStartsTheLobbyAsThatUser)
{
    if (std::string const why = WhyNoRootRun(); !why.empty())
        GTEST_SKIP() << why;
    std::string const rootHome = RootsHome();
    uid_t const user = UnusedUserId();
    gid_t const group = 65534;
    ScratchFolder const world;
    for (std::string const& folder : { world.Path(), m_folder.Path() })
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    std::string const home = world / "home";
    std::filesystem::create_directories(home);
    ASSERT_EQ(chown(home.c_str(), user, group), 0);
    ASSERT_EQ(chmod(home.c_str(), 0700), 0);
    std::string const accounts = world / "passwd";
    std::filesystem::copy_file("/etc/passwd", accounts);
    std::ofstream(accounts, std::ios::app)
        << "casinotester:x:" << user << ":" << group << ":Casino tester:" << home << ":/bin/sh\n";
    std::string const roots = world / "roothome";
    std::filesystem::create_directories(roots);
    InstallProgram();
    auto const listing = [&] {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(m_folder.Path()))
            names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> const before = listing();

    OwnMounts const mounts { { { accounts, "/etc/passwd" }, { roots, rootHome } }, false, {} };
    std::string const log = m_work / "updater.txt";
    RootRun updater(mounts, m_folder.Path(), CASINO_UPDATER_PROGRAM, { "updateconf=sleep=0" },
        { "DISPLAY=" + m_display->Name(), "SUDO_UID=" + std::to_string(user), "SUDO_USER=casinotester",
            "HOME=" + world.Path(), "XDG_DATA_HOME=" + world.Path(), "SDL_AUDIODRIVER=dummy" },
        log);
    ASSERT_EQ(updater.Wait(std::chrono::seconds(60)), 1) << ScratchFolder::Read(log);
    bool const shown = LobbyOnDisplay(std::chrono::seconds(60));
    std::vector<pid_t> const casinos = ProcessesOf(m_folder / "casino");
    struct Ender {
        std::vector<pid_t> const& pids;
        ~Ender()
        {
            for (pid_t const pid : pids)
                kill(pid, SIGKILL);
        }
    } const ender { casinos };
    ASSERT_EQ(casinos.size(), 1u) << ScratchFolder::Read(log);
    EXPECT_TRUE(shown) << "the lobby on the display";

    std::string const proc = "/proc/" + std::to_string(casinos.front());
    std::string const uid = std::to_string(user);
    EXPECT_NE(
        ScratchFolder::Read(proc + "/status").find("\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n"),
        std::string::npos);
    std::vector<std::string> environment;
    std::string const block = ScratchFolder::Read(proc + "/environ");
    for (size_t begin = 0; begin < block.size();) {
        size_t const end = block.find('\0', begin);
        environment.push_back(block.substr(begin, end - begin));
        begin = end == std::string::npos ? block.size() : end + 1;
    }
    auto const has = [&](std::string const& entry) {
        return std::find(environment.begin(), environment.end(), entry) != environment.end();
    };
    EXPECT_TRUE(has("HOME=" + home));
    EXPECT_TRUE(has("USER=casinotester"));
    EXPECT_TRUE(has("DISPLAY=" + m_display->Name()));
    for (char const* name : { "SUDO_UID=", "XDG_DATA_HOME=", "SDL_AUDIODRIVER=" })
        EXPECT_FALSE(std::any_of(environment.begin(), environment.end(), [&](std::string const& entry) {
            return entry.starts_with(name);
        })) << name;

    // What it wrote went to the user's own data folder, as the user's own;
    // the installation is as it was.
    EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/Didiru" + m_folder.Path()));
    for (auto const& entry : std::filesystem::recursive_directory_iterator(home)) {
        struct stat info { };
        ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, user) << entry.path();
    }
    EXPECT_EQ(listing(), before);
}

// Root's casino, run through sudo with the invoking user's environment kept
// (sudo -E), follows nothing of that environment: it loads no library that
// SDL_DYNAMIC_API names, runs no bus program that DBUS_SESSION_BUS_ADDRESS
// names, writes nothing at PULSE_COOKIE's target, connects to no PULSE_SERVER,
// reads no other user's XAUTHORITY, and with no bus named starts no
// dbus-launch, which would ask the display server (the user's) for a bus to
// run. The updater's notice box, shown as root outside an installation, loads
// no such library either.
TEST_F(CasinoHost, ARootRunThatAUserInvokedFollowsNothingOfThatUsersEnvironment)
{
    if (std::string const why = WhyNoRootRun(); !why.empty())
        GTEST_SKIP() << why;
    uid_t const user = UnusedUserId();
    ScratchFolder const world;
    ASSERT_EQ(chmod(world.Path().c_str(), 0755), 0);
    std::string const shell = world / "sh";
    std::filesystem::copy_file("/bin/sh", shell);
    ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
    std::string const roots = world / "roothome";
    std::filesystem::create_directories(roots);
    InstallProgram();

    // What the user's variables name, in the user's folder.
    std::string const mine = world / "user";
    std::filesystem::create_directories(mine);
    std::string const library = mine + "/libSDL2-user.so";
    std::filesystem::copy_file(CASINO_LOAD_MARKER, library);
    std::string const bus = mine + "/bus";
    std::ofstream(bus) << "#!" << shell << "\n: > '" << bus << ".ran'\n";
    ASSERT_EQ(chmod(bus.c_str(), 0755), 0);
    int const server = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string const socketPath = mine + "/pulse";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 4), 0);
    for (auto const& entry : std::filesystem::recursive_directory_iterator(mine))
        ASSERT_EQ(lchown(entry.path().c_str(), user, 65534), 0);
    ASSERT_EQ(chown(mine.c_str(), user, 65534), 0);
    // Root's secret, which a cookie path would overwrite.
    std::string const secret = world / "rootonly/secret";
    std::filesystem::create_directories(world / "rootonly");
    ASSERT_EQ(chmod((world / "rootonly").c_str(), 0700), 0);
    std::ofstream(secret) << "root's secret";
    // Another user's display key.
    std::string const otherKey = world / "other.Xauthority";
    std::ofstream(otherKey) << "another user's key";
    ASSERT_EQ(chown(otherKey.c_str(), user + 1, 65534), 0);
    ASSERT_EQ(chmod(otherKey.c_str(), 0600), 0);
    int const watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, otherKey.c_str(), IN_OPEN | IN_ACCESS), 0);
    // The system's programs give way to one dbus-launch that marks its start.
    std::string const programs = world / "bin";
    std::filesystem::create_directories(programs);
    std::ofstream(programs + "/dbus-launch") << "#!" << shell << "\n: > '" << world.Path() << "/dbus-launch.ran'\n";
    ASSERT_EQ(chmod((programs + "/dbus-launch").c_str(), 0755), 0);
    OwnMounts const mounts { { { roots, RootsHome() }, { programs, "/usr/bin" } }, false, {} };

    std::vector<std::string> const kept { "DISPLAY=" + m_display->Name(), "SUDO_UID=" + std::to_string(user),
        "SUDO_USER=casinotester", "HOME=" + mine, "PATH=" + mine + ":/usr/bin:/bin", "SDL_DYNAMIC_API=" + library,
        "PULSE_COOKIE=" + secret, "PULSE_SERVER=unix:" + socketPath, "XAUTHORITY=" + otherKey };
    // Each run starts clean, so that each check speaks of its own run.
    auto const freshMarks = [&] {
        for (std::string const& mark : { library + ".loaded", bus + ".ran", world / "dbus-launch.ran" })
            std::filesystem::remove(mark);
        std::ofstream(secret, std::ios::trunc) << "root's secret";
    };
    auto const nothingFollowed = [&] {
        EXPECT_FALSE(std::filesystem::exists(library + ".loaded")) << "the library was loaded";
        EXPECT_FALSE(std::filesystem::exists(bus + ".ran")) << "the bus program ran";
        EXPECT_FALSE(std::filesystem::exists(world / "dbus-launch.ran")) << "dbus-launch was started";
        EXPECT_EQ(ScratchFolder::Read(secret), "root's secret");
        alignas(inotify_event) char events[4096];
        EXPECT_LT(read(watch, events, sizeof events), 0) << "the other user's key was read";
        int const connection = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_LT(connection, 0) << "the user's sound server was reached";
        if (connection >= 0)
            close(connection);
    };
    struct Run {
        char const* what;
        std::vector<std::string> more;
    };
    Run const runs[] = {
        { "with the user's bus program", { "DBUS_SESSION_BUS_ADDRESS=unixexec:path=" + bus } },
        { "without a bus named", {} },
    };
    for (auto const& run : runs) {
        SCOPED_TRACE(run.what);
        std::vector<std::string> environment = kept;
        environment.insert(environment.end(), run.more.begin(), run.more.end());
        std::string const log = m_work / "casino.txt";
        freshMarks();
        RootRun casino(mounts, m_folder.Path(), m_folder / "casino", {}, environment, log);
        EXPECT_TRUE(LobbyOnDisplay(std::chrono::seconds(60))) << ScratchFolder::Read(log);
        EXPECT_TRUE(casino.Running()) << ScratchFolder::Read(log);
        casino.Kill();
        nothingFollowed();
        // The next run's lobby must be its own, not this one's still on the display.
        for (int waited = 0; waited < 50 && LobbyOnDisplay(std::chrono::seconds(0)); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // The updater says that the folder is no installation, in a box too.
    std::string const empty = world / "empty";
    std::filesystem::create_directories(empty);
    std::string const log = m_work / "updater.txt";
    freshMarks();
    RootRun updater(mounts, empty, CASINO_UPDATER_PROGRAM, { "updateconf=sleep=0" }, kept, log);
    // The display library has done its work once the box is up (anything but
    // the black root on the display) or has failed, which ends the updater
    // after a line of the box's text (a display without the box's fonts).
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool boxed = false;
    while (!boxed && std::chrono::steady_clock::now() < until)
        boxed = !updater.Running()
            || DisplayShows([](Colour c) { return c.r + c.g + c.b > 0; }, 1000, std::chrono::seconds(0));
    EXPECT_TRUE(boxed) << ScratchFolder::Read(log);
    EXPECT_NE(ScratchFolder::Read(log).find("is no installation"), std::string::npos) << ScratchFolder::Read(log);
    updater.Kill();
    nothingFollowed();
    close(watch);
    close(server);
}
