// The window manager's draw pass over 200 windows (a frame bitmap and five
// bitmap controls each, 20 of them at opacity 128, on 800 x 600) beside a
// loop that blits the same bitmaps at the same places with the renderer's
// Blit, the translucent windows' bitmaps at opacity 128.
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

#include <benchmark/benchmark.h>

#include <memory>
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

    void DrawPass()
    {
        Render::Instance().InvalidateScreen();
        m_manager->MsgHandler(2, 0, 0);
        Render::Instance().GetClipRegion().Clear();
    }

    void PlainBlits()
    {
        Render& render = Render::Instance();
        render.InvalidateScreen();
        for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
            CWindow const& window = **it;
            int const opacity = window.GetOpacity();
            render.Blit(m_frame.get(), window.GetX(), window.GetY(), opacity);
            for (int c = 0; c < kControls; ++c)
                render.Blit(m_control.get(), window.GetX() + c * 11, window.GetY() + 5, opacity);
        }
        render.GetClipRegion().Clear();
    }

private:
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

void BM_DrawPass(benchmark::State& state)
{
    Scene scene;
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
    scene.PlainBlits();
    uint64_t const before = bench::Allocations();
    for (auto _ : state)
        scene.PlainBlits();
    Report(state, bench::Allocations() - before);
}
BENCHMARK(BM_PlainBlits)->Unit(benchmark::kMicrosecond);

} // namespace
