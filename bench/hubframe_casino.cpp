// One pass of the casino business with every lobby service idle beside a
// bare frame of the frame handler, on SDL's dummy video driver: the casino
// program's loop runs Tick, the coordinator's queue and a frame; the bare
// loop runs only the frame. The frame's pacing sleeps, so compare the CPU
// columns (sleep takes no CPU time): BM_CasinoFrame / BM_BareFrame is the
// business's share of a frame.
#include "hubframe/business/casinobusiness.h"

#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A program with its main window, in an empty installation folder, so that
// the business finds no configuration and every service stays idle.
class Program {
public:
    Program()
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string pattern = (std::filesystem::temp_directory_path() / "casino-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_folder = pattern;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        glb = new SGlobals;
        sglb = new SSysGlobals;
        xCreateGlobals();
        xThreadLocalData_GlobalInit();
        xThreadLocalData_LocalInit();
        SetApplicationName("CasinoBench");
        SetMinimumFrameTime(0);
        m_ready = InitClientGUI(800, 600);
    }
    ~Program()
    {
        xExit();
        xThreadLocalData_LocalExit();
        xThreadLocalData_GlobalExit();
        xFreeGlobals();
        delete glb;
        delete sglb;
        glb = nullptr;
        sglb = nullptr;
        std::filesystem::current_path(m_previous);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;

    bool Ready() const { return m_ready; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
    bool m_ready { false };
};

void BM_BareFrame(benchmark::State& state)
{
    Program program;
    if (!program.Ready()) {
        state.SkipWithError("the main window could not be made");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(xHandler());
}
BENCHMARK(BM_BareFrame)->Unit(benchmark::kMicrosecond);

void BM_CasinoFrame(benchmark::State& state)
{
    Program program;
    if (!program.Ready()) {
        state.SkipWithError("the main window could not be made");
        return;
    }
    {
        hubframe::CasinoBusiness business;
        auto& bus = msgcoord::Coordinator::Instance();
        bus.ProcessQueue();
        for (auto _ : state) {
            benchmark::DoNotOptimize(business.Tick());
            bus.ProcessQueue();
            benchmark::DoNotOptimize(xHandler());
        }
    }
}
BENCHMARK(BM_CasinoFrame)->Unit(benchmark::kMicrosecond);

// The business's pass alone.
void BM_CasinoTick(benchmark::State& state)
{
    Program program;
    hubframe::CasinoBusiness business;
    msgcoord::Coordinator::Instance().ProcessQueue();
    for (auto _ : state)
        benchmark::DoNotOptimize(business.Tick());
}
BENCHMARK(BM_CasinoTick)->Unit(benchmark::kMicrosecond);

} // namespace
