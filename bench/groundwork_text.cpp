// One 60-character line at 16 px drawn with the bounded cache of rasterised
// glyphs, beside the same line rasterised straight through FreeType for every
// glyph (outline copy, shift by the pen's fraction, FT_Glyph_To_Bitmap).
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/render/bitmapmanager.h"
#include "platform/file/fonts.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

char const kLine[] = "The quick brown fox jumps over the lazy dog: 1234567890 AVA.";
static_assert(sizeof kLine - 1 == 60);

void DrawLine(benchmark::State& state, bool cached)
{
    std::string const path = platform::FindSystemFont("DejaVuSans.ttf");
    if (path.empty()) {
        state.SkipWithError("DejaVuSans.ttf is not installed (fonts-dejavu-core)");
        return;
    }
    TrueTypeFont font(16);
    if (!font.Load(path.c_str(), 0)) {
        state.SkipWithError("the font does not load");
        return;
    }
    font.GetRender().SetRenderedGlyphCache(cached);
    Bitmap* target = BitmapManager::Instance().Create(640, 24);
    TRGBA colour(255, 255, 255, 255);
    for (auto _ : state) {
        // Unhinted advances put the pen at many fractions along the line.
        font.Text(target, kLine, 0, 0, 630, 24, &colour, nullptr, TEXT_SINGLELINE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 60);
    BitmapManager::Instance().Destroy(target);
}

void BM_TextCachedGlyphs(benchmark::State& state) { DrawLine(state, true); }
void BM_TextStraightFreeType(benchmark::State& state) { DrawLine(state, false); }

} // namespace

BENCHMARK(BM_TextCachedGlyphs);
BENCHMARK(BM_TextStraightFreeType);
