// The window manager's draw pass over 200 windows (a frame bitmap and five
// bitmap controls each, 20 of them at opacity 128, on 800 x 600) beside a
// loop that draws the same picture with the renderer alone: the same bitmaps
// blitted at the same places, a translucent window's bitmaps into a scratch
// layer that is then blended at opacity 128 (a window fades as a whole, so
// where its controls cover its frame only the controls show through). Both
// frames are compared pixel for pixel once before timing.
// Counters: frames per second, and heap allocations per frame in steady
// state (counted by the replaced global operator new).
#include "groundwork/core/globals.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/backbufferhost.h"
#include "support/allocationcount.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWindows = 200;
constexpr int kTranslucent = 20;
constexpr int kControls = 5;

struct Deleter {
    void operator()(Bitmap* bitmap) const { BitmapManager::Instance().Destroy(bitmap); }
};
using BitmapPtr = std::unique_ptr<Bitmap, Deleter>;

BitmapPtr Filled(int width, int height, Rgba colour)
{
    BitmapPtr bitmap(BitmapManager::Instance().Create(width, height));
    bitmap->FillRect({ 0, 0, width, height }, colour);
    return bitmap;
}

class Scene {
public:
    Scene()
    {
        m_manager = std::make_unique<CWinCtrl>();
        m_frame = Filled(60, 40, Rgba(40, 80, 120, 255));
        m_control = Filled(10, 10, Rgba(200, 100, 50, 200));
        for (int i = 0; i < kWindows; ++i) {
            auto window = std::make_unique<CWindow>();
            int const x = (i * 37) % 740;
            int const y = (i * 53) % 560;
            window->Create("bench.xrs", i + 1, x, y, 60, 40, 0);
            window->SetBitmap(m_frame.get());
            window->SetFrameFlag(4);
            if (i % (kWindows / kTranslucent) == 0)
                window->SetOpacity(128);
            for (int c = 0; c < kControls; ++c) {
                auto canvas = std::make_unique<Canvas>();
                canvas->Create(c * 11, 5, 10, 10);
                canvas->SetBitmap(m_control.get());
                window->AddCntrl(canvas.get(), 0);
                m_controls.push_back(std::move(canvas));
            }
            m_manager->AddWindow(window.get(), nullptr, nullptr);
            m_windows.push_back(std::move(window));
        }
        m_manager->DispatchGUIMessages();
    }
    ~Scene()
    {
        m_manager->RemoveAll();
        m_windows.clear();
        m_controls.clear();
        m_manager.reset();
        m_frame.reset();
        m_control.reset();
    }
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    // Out of line, so that an instruction count names each side's frame.
    [[gnu::noinline]] void DrawPass()
    {
        Render::Instance().InvalidateScreen();
        m_manager->MsgHandler(2, 0, 0);
        Render::Instance().GetClipRegion().Clear();
    }

    [[gnu::noinline]] void PlainBlits()
    {
        Render& render = Render::Instance();
        render.InvalidateScreen();
        // The manager puts each window it takes in front of the ones before.
        for (auto const& each : m_windows) {
            CWindow const& window = *each;
            int const x = window.GetX();
            int const y = window.GetY();
            int const opacity = window.GetOpacity();
            if (opacity == 255) {
                BlitWindow(x, y);
                continue;
            }
            Render::RenderingLayer const layer { render.ClearedScratchLayer(60, 40), x, y, 60, 40 };
            if (!render.PushRenderingLayer(layer))
                continue;
            BlitWindow(x, y);
            render.PopRenderingLayer();
            render.BlitFaded(layer, opacity);
        }
        render.GetClipRegion().Clear();
    }

    // The back buffer after one frame of `draw` over a buffer of one colour.
    template<typename Draw> std::vector<Rgba> Frame(Draw draw)
    {
        Render& render = Render::Instance();
        Rgba* const pixels = render.GetBackBuffer();
        std::fill_n(pixels, 800 * 600, Rgba(7, 7, 7, 255));
        draw();
        return { pixels, pixels + 800 * 600 };
    }

private:
    void BlitWindow(int x, int y)
    {
        Render& render = Render::Instance();
        render.Blit(m_frame.get(), x, y, 255);
        for (int c = 0; c < kControls; ++c)
            render.Blit(m_control.get(), x + c * 11, y + 5, 255);
    }

    BackBufferHost m_host { 800, 600 };
    std::unique_ptr<CWinCtrl> m_manager;
    BitmapPtr m_frame;
    BitmapPtr m_control;
    std::vector<std::unique_ptr<CWindow>> m_windows;
    std::vector<std::unique_ptr<Canvas>> m_controls;
};

void Report(benchmark::State& state, uint64_t allocations)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}

// Both sides draw the same frame, and a frame that shows every window.
void CheckFrames(Scene& scene)
{
    std::vector<Rgba> const ours = scene.Frame([&scene] { scene.DrawPass(); });
    std::vector<Rgba> const peer = scene.Frame([&scene] { scene.PlainBlits(); });
    size_t const differ = size_t(std::mismatch(ours.begin(), ours.end(), peer.begin()).first - ours.begin());
    bench::Require(differ == ours.size(),
        "the draw pass and the plain blits differ at pixel (" + std::to_string(differ % 800) + ", "
            + std::to_string(differ / 800) + ")");
    size_t const untouched = size_t(std::count(ours.begin(), ours.end(), Rgba(7, 7, 7, 255)));
    bench::Require(untouched < ours.size() / 2, "the frame shows too few windows");
}

void BM_DrawPass(benchmark::State& state)
{
    Scene scene;
    CheckFrames(scene);
    for (int i = 0; i < 3; ++i)
        scene.DrawPass();
    uint64_t const before = bench::Allocations();
    for (auto _ : state)
        scene.DrawPass();
    Report(state, bench::Allocations() - before);
}
BENCHMARK(BM_DrawPass)->Unit(benchmark::kMicrosecond);

void BM_PlainBlits(benchmark::State& state)
{
    Scene scene;
    CheckFrames(scene);
    scene.PlainBlits();
    uint64_t const before = bench::Allocations();
    for (auto _ : state)
        scene.PlainBlits();
    Report(state, bench::Allocations() - before);
}
BENCHMARK(BM_PlainBlits)->Unit(benchmark::kMicrosecond);
BENCH_RATIO(BM_DrawPass, BM_PlainBlits);
// CPU time as well: the host is shared, and a case that waited for the CPU
// shows it in its wall time only.
BENCH_RATIO(BM_DrawPass, BM_PlainBlits, bench::Measure::CpuTime);

} // namespace
