// One frame's pump beside a bare SDL event loop over the same events. Each
// round puts 20 display events into SDL's queue (outside the timing): the
// bare loop takes them with SDL_PollEvent; ours translates them into window
// messages and hands them through the window procedure and the registry to
// the keyboard and the mouse, which the window manager then reads (events
// and mouse state), as one frame of the program does.
// Both sides pay the same two clock reads around the timed part; BM_ClockReads
// times them around nothing, so that the clock's share can be taken out of
// both before comparing.
// Counters: heap allocations per frame in steady state, counted by the
// replaced global operator new.
#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "platform/window/window.h"
#include "platform/window/windowinput.h"
#include "support/allocationcount.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>


namespace {

namespace input = platform::windowinput;

enum class Mix {
    // Moves, text and key releases: nothing posts a coordinator message.
    Quiet,
    // A frame of busy use: besides those, presses, clicks and wheel notches,
    // each of which posts an activity message.
    Busy,
};

class Program {
public:
    Program()
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        glb = new SGlobals;
        sglb = new SSysGlobals;
        xCreateGlobals();
        xThreadLocalData_GlobalInit();
        xThreadLocalData_LocalInit();
        SetApplicationName("FramePumpBench");
        m_ready = InitClientGUI(800, 600);
        m_window = static_cast<platform::WindowHandle>(sglb->mainWindow);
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
    }
    Program(Program const&) = delete;
    Program& operator=(Program const&) = delete;

    bool Ready() const { return m_ready; }

    // 20 events of a frame of use.
    void PushFrame(Mix mix)
    {
        for (int i = 0; i < 8; ++i)
            input::PushMouseMotion(m_window, 100 + i, 200 - i);
        input::PushText(m_window, "a");
        input::PushText(m_window, "\xC3\xA9");
        input::PushKey(m_window, 'A', false);
        input::PushKey(m_window, input::VK_RETURN, false);
        if (mix == Mix::Quiet) {
            for (int i = 0; i < 8; ++i)
                input::PushMouseMotion(m_window, 300 + i, 100 + i);
            return;
        }
        input::PushKey(m_window, 'A', true);
        input::PushKey(m_window, input::VK_RETURN, true);
        input::PushMouseButton(m_window, 1, true, 107, 193);
        input::PushMouseButton(m_window, 1, false, 107, 193);
        input::PushMouseWheel(m_window, 1);
        input::PushMouseWheel(m_window, -1);
        input::PushMouseMotion(m_window, 10, 10);
        input::PushMouseMotion(m_window, 11, 11);
    }

    // Our frame's input work: the pump, then what the window manager reads.
    void Pump()
    {
        platform::WindowMessage message;
        while (platform::PeekMessage(message))
            platform::DispatchMessage(message);
        KeyboardEvent event;
        while (glb->keyboard->GetNextEvent(event))
            benchmark::DoNotOptimize(event);
        if (glb->mouse->IsDirty()) {
            int32_t x = 0, y = 0, wheel = 0;
            int8_t buttons = 0;
            glb->mouse->GetState(&x, &y, &buttons, &wheel);
            benchmark::DoNotOptimize(x + y + buttons + wheel);
            glb->mouse->Clean();
        }
        msgcoord::Coordinator::Instance().ProcessQueue();
    }

private:
    bool m_ready { false };
    platform::WindowHandle m_window { nullptr };
};

// Each frame's time, so that the median can be reported beside the mean: on a
// loaded machine a frame that loses the processor costs a thousand frames'
// time and swamps the mean. Room for every frame is made before the timing.
class FrameTimes {
public:
    explicit FrameTimes(benchmark::IterationCount count) { m_seconds.reserve(static_cast<size_t>(count)); }
    void Add(double seconds)
    {
        if (m_seconds.size() < m_seconds.capacity())
            m_seconds.push_back(seconds);
    }
    double MedianNanoseconds()
    {
        if (m_seconds.empty())
            return 0;
        auto const middle = m_seconds.begin() + static_cast<std::ptrdiff_t>(m_seconds.size() / 2);
        std::nth_element(m_seconds.begin(), middle, m_seconds.end());
        return *middle * 1e9;
    }

private:
    std::vector<double> m_seconds;
};

void Run(benchmark::State& state, Mix mix, bool ours)
{
    Program program;
    if (!program.Ready()) {
        state.SkipWithError("no window");
        return;
    }
    // Warm up: every ring and table reaches its steady size.
    for (int i = 0; i < 64; ++i) {
        program.PushFrame(mix);
        program.Pump();
    }
    uint64_t allocations = 0;
    FrameTimes frames(state.max_iterations);
    // Timed by hand around the pump alone: pausing and resuming the benchmark's
    // own clock reads the thread's processor time through the kernel, which on
    // a virtual machine costs more than a whole frame's pump.
    for (auto _ : state) {
        program.PushFrame(mix);
        uint64_t const before = bench::Allocations();
        auto const start = std::chrono::steady_clock::now();
        if (ours) {
            program.Pump();
        } else {
            SDL_Event event;
            while (SDL_PollEvent(&event))
                benchmark::DoNotOptimize(event);
        }
        auto const end = std::chrono::steady_clock::now();
        allocations += bench::Allocations() - before;
        double const seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        frames.Add(seconds);
    }
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
    state.counters["median_ns"] = frames.MedianNanoseconds();
}

// The two clock reads alone, as each round above pays them.
void BM_ClockReads(benchmark::State& state)
{
    FrameTimes frames(state.max_iterations);
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        auto const end = std::chrono::steady_clock::now();
        double const seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        frames.Add(seconds);
    }
    state.counters["median_ns"] = frames.MedianNanoseconds();
}

void BM_FramePump_Quiet(benchmark::State& state) { Run(state, Mix::Quiet, true); }
void BM_SdlPollEvent_Quiet(benchmark::State& state) { Run(state, Mix::Quiet, false); }
void BM_FramePump_Busy(benchmark::State& state) { Run(state, Mix::Busy, true); }
void BM_SdlPollEvent_Busy(benchmark::State& state) { Run(state, Mix::Busy, false); }

} // namespace

BENCHMARK(BM_FramePump_Quiet)->UseManualTime();
BENCHMARK(BM_SdlPollEvent_Quiet)->UseManualTime();
BENCHMARK(BM_FramePump_Busy)->UseManualTime();
BENCHMARK(BM_SdlPollEvent_Busy)->UseManualTime();
BENCHMARK(BM_ClockReads)->UseManualTime();
