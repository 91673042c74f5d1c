// The casino program's main-loop pass beside a bare frame of the frame
// handler, both at the program's 20 ms frames on SDL's dummy video driver.
// The casino pass runs as the program runs it (timers, business Tick, the
// coordinator's queue, the frame) with the business Init()ed over a copy of
// the demo installation, its session connected to an application server of
// the bench's own that answers as the demo operator's does, and the lobby
// started (both start-up stages and "Lobby.Init"); the bare pass runs only
// the frame. Sleeping takes no CPU, so the figure to compare is CPU time per
// pass (this thread's, user and system; the user share alone is sampled at
// the scheduler's tick, far too coarse for passes of a few microseconds).
// Goal: at most 1.3, best judged by instructions: run each case under
// callgrind with --toggle-collect='*TimedPasses*' and divide by the passes.
#include "hubframe/business/casinobusiness.h"
#include "hubframe/tests/busrecorder.h"
#include "hubframe/tests/demolobbyserver.h"
#include "hubframe/tests/realservicesscope.h"

#include "common/config/configmainxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/connection.h"
#include "common/connection/proxyconfig.h"
#include "groundwork/core/tick.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/programfolder.h"
#include "platform/file/relocation.h"
#include "support/outputcheck.h"
#include "support/ratio.h"
#include "timer/alarm/timer.h"
#include "wirelink/testing/appservertestserver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFrameTime = 20;
constexpr int kPasses = 500;

// A program with its main window at the casino's frame time, in a copy of
// the demo installation that is the current folder, with per-user folders
// (the window directory's among them) inside the bench's scratch folder, so
// that nothing is left behind.
class Program {
public:
    Program()
    {
        fs::create_directories(m_folder / "install/xrs");
        for (auto const& entry : fs::directory_iterator(CASINO_DEMO_SEED "/xrs"))
            fs::copy_file(entry.path(), m_folder / ("install/xrs/" + entry.path().filename().string()));
        fs::copy(CASINO_DEMO_SEED "/language", m_folder / "install/language", fs::copy_options::recursive);
        fs::copy_file(CASINO_DEMO_SEED "/games.xrs", m_folder / "install/games.xrs");
        // As the installer leaves it: every module installed.
        std::ifstream seedStatus(CASINO_DEMO_SEED "/modstatus.lst");
        std::ofstream status(m_folder / "install/modstatus.lst");
        for (std::string line; std::getline(seedStatus, line);)
            status << line.substr(0, line.rfind(", ")) << ", 1\n";
        fs::create_directories(m_folder / "runtime");
        ::chmod((m_folder / "runtime").c_str(), 0700);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("XDG_RUNTIME_DIR", (m_folder / "runtime").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
        fs::current_path(m_folder / "install");
        platform::SetRelocationRootForTesting((m_folder / "relocated").c_str());
        platform::SetRelocationEnabledForTesting(true);
        m_globals = std::make_unique<HostGlobals>();
        SetApplicationName("CasinoBench");
        SetMinimumFrameTime(kFrameTime);
        m_ready = InitClientGUI(800, 600);
    }
    ~Program()
    {
        xExit();
        m_globals.reset();
        fs::current_path(m_previous);
        platform::SetRelocationRootForTesting(nullptr);
    }
    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;

    bool Ready() const { return m_ready; }

private:
    fs::path m_previous { fs::current_path() };
    ScratchFolder m_folder;
    std::unique_ptr<HostGlobals> m_globals;
    bool m_ready { false };
};

// The pass of the casino program's main loop.
[[gnu::noinline]] bool CasinoPass(hubframe::CasinoBusiness& business)
{
    timer::Timer::Instance().Tick(::Tick(true));
    bool const going = business.Tick();
    msgcoord::Coordinator::Instance().ProcessQueue();
    return xHandler() == 0 && going;
}

[[gnu::noinline]] bool BarePass() { return xHandler() == 0; }

// The business over the real services, its session connected to the
// bench's application server and the lobby started; shut down as the
// program does when it goes.
class Lobby {
public:
    Lobby()
    {
        common::ConfigMainXrs::Instance() = Unloaded();
        LanguageHandler::Instance().SetCurrentLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
        timer::Timer::Instance();
        m_server = std::make_unique<ScriptedAppServer>(DemoLobbyServe, nullptr, 0, true, 0, "127.0.0.2");
        common::ProxyConfig proxies;
        proxies.SetMainServerProxy(false, false, "127.0.0.2", m_server->Port(), false);
        common::Connection::Instance().SetGoOnToUserProcess(false);
        bench::Require(common::Connection::Instance().InitRemote("127.0.0.1", 4000, "", 4001, proxies),
            "the session does not start");
        bench::Require(RunUntil([this] { return m_bus->Has("Connection.ConnectedToAppServer"); }),
            "the session does not reach the application server");
        m_business = std::make_unique<hubframe::CasinoBusiness>();
        bench::Require(m_business->Init(), "the business does not load the installation's strings");
        bench::Require(
            RunUntil([this] { return m_bus->Has("Lobby.Init") || m_bus->Has("CasinoBusiness.Init.Failed"); }),
            "the lobby does not start");
        bench::Require(m_bus->Starting("CasinoBusiness.")
                == std::vector<std::string> { "CasinoBusiness.InitCommon", "CasinoBusiness.InitCommon.Done",
                    "CasinoBusiness.Init", "CasinoBusiness.Init.Done" },
            "a start-up stage failed");
        // Its sniffing would be part of every timed pass.
        m_bus.reset();
    }
    ~Lobby()
    {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Application.ShutDown"));
        bool ended = false;
        for (int i = 0; i < 500 && !ended; ++i)
            ended = !CasinoPass(*m_business);
        m_business->Exit();
        m_business.reset();
        common::Connection::Instance().Exit();
        m_server.reset();
        common::ConfigMainXrs::Instance() = Unloaded();
    }
    Lobby(Lobby const&) = delete;
    Lobby& operator=(Lobby const&) = delete;

    hubframe::CasinoBusiness& Business() { return *m_business; }

private:
    static common::ConfigMainXrs const& Unloaded()
    {
        static common::ConfigMainXrs const unloaded = common::ConfigMainXrs::Instance();
        return unloaded;
    }
    // Program passes until `done` holds; false after ten seconds.
    bool RunUntil(std::function<bool()> const& done)
    {
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            timer::Timer::Instance().Tick(::Tick(true));
            if (m_business)
                m_business->Tick();
            else
                common::Connection::Instance().Tick();
            msgcoord::Coordinator::Instance().ProcessQueue();
            xHandler();
        }
        return true;
    }

    RealServicesScope m_realServices;
    std::unique_ptr<BusRecorder> m_bus { std::make_unique<BusRecorder>() };
    std::unique_ptr<ScriptedAppServer> m_server;
    std::unique_ptr<hubframe::CasinoBusiness> m_business;
};

// The timed passes alone, apart for callgrind's --toggle-collect.
template<typename Pass> [[gnu::noinline]] void TimedPasses(benchmark::State& state, Pass const& pass)
{
    for (auto _ : state)
        bench::Require(pass(), "a pass failed");
}

// Runs `pass` once per iteration.
template<typename Pass> void Passes(benchmark::State& state, Pass const& pass)
{
    // The first frames draw the whole window; the frame pacer's rhythm
    // settles over them too.
    for (int i = 0; i < 10; ++i)
        bench::Require(pass(), "a warm-up pass failed");
    TimedPasses(state, pass);
}

void BM_BareFrame(benchmark::State& state)
{
    Program program;
    bench::Require(program.Ready(), "the main window could not be made");
    Passes(state, [] { return BarePass(); });
}

void BM_CasinoFrame(benchmark::State& state)
{
    Program program;
    bench::Require(program.Ready(), "the main window could not be made");
    Lobby lobby;
    Passes(state, [&lobby] { return CasinoPass(lobby.Business()); });
}

} // namespace

// One repetition each: the process's session does not reach a server a
// second time after Connection::Exit, so a second lobby would never start.
BENCHMARK(BM_BareFrame)->Unit(benchmark::kMicrosecond)->Iterations(kPasses)->Repetitions(1);
BENCHMARK(BM_CasinoFrame)->Unit(benchmark::kMicrosecond)->Iterations(kPasses)->Repetitions(1);
BENCH_RATIO(BM_CasinoFrame, BM_BareFrame, bench::Measure::CpuTime);
