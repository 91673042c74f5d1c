// A static text drawn every frame through the control text cache beside a
// plain Blit of the same rendered bitmap. Counter: heap allocations per
// frame in steady state (counted by the replaced global operator new).
#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/gui/fontdrawingcache.h"
#include "groundwork/gui/static.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/backbufferhost.h"
#include "platform/file/fonts.h"
#include "support/allocationcount.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// One label is drawn either through the text cache or by blitting the bitmap that the cache holds.
// Plain renders nothing itself, so Cached must have run before it; BM_Text sees to that ahead of
// its loop. Both paths invalidate the same rectangle and clear the clip region afterwards, so they
// differ only in the draw call. Ready has to be checked first, because the constructor doesn't
// report a missing font.
class Text {
public:
    Text()
    {
        std::string const path = platform::FindSystemFont("DejaVuSans.ttf");
        m_font = std::make_unique<TrueTypeFont>(16);
        // An empty path never reaches Load, and only a return of 1 counts as loaded.
        m_ready = !path.empty() && m_font->Load(path.c_str(), 0) == 1;
        m_label.Create("Welcome to the table, good luck!", 100, 100, 300, 24, 0);
        m_label.SetFont(m_font.get(), nullptr);
    }
    Text(Text const&) = delete;
    Text& operator=(Text const&) = delete;

    bool Ready() const { return m_ready; }
    void Cached()
    {
        Render::Instance().InvalidateArea(100, 100, 300, 24);
        m_cache.DrawControlText(&m_label, 100, 100, 300, 24, 0);
        Render::Instance().GetClipRegion().Clear();
    }
    void Plain()
    {
        Render::Instance().InvalidateArea(100, 100, 300, 24);
        Render::Instance().Blit(m_cache.GetBitmap(), 100, 100, 255);
        Render::Instance().GetClipRegion().Clear();
    }

private:
    // Members are destroyed in reverse order, so the host outlives the rest and the font outlives
    // the label that was given its raw pointer.
    BackBufferHost m_host { 800, 600 };
    bool m_ready { false };
    std::unique_ptr<TrueTypeFont> m_font;
    CStatic m_label;
    FontDrawingCache m_cache;
};

template<bool cached> void BM_Text(benchmark::State& state)
{
    Text text;
    if (!text.Ready()) {
        state.SkipWithError("DejaVuSans.ttf is not installed");
        return;
    }
    // Fills the cache before counting starts, so the first rendering's allocations stay out of the
    // counter.
    text.Cached();
    uint64_t const before = bench::Allocations();
    for (auto _ : state) {
        if constexpr (cached)
            text.Cached();
        else
            text.Plain();
    }
    state.counters["allocs_per_frame"] = double(bench::Allocations() - before) / double(state.iterations());
}
BENCHMARK_TEMPLATE(BM_Text, true)->Name("BM_CachedText");
BENCHMARK_TEMPLATE(BM_Text, false)->Name("BM_PlainBlit");

} // namespace
