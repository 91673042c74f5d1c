// The renderer's hot paths beside pixman on the same 800 x 600 pixels: copies
// (PIXMAN_OP_SRC), blits at full and half opacity (OVER on premultiplied
// copies, the same work), textured quads (affine nearest fetch), the copy of a
// whole frame to the screen (memcpy), and the allocations of the dirty-region
// queries per frame.
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/blendspan.h"
#include "groundwork/render/frontconvert.h"
#include "groundwork/render/render.h"
#include "groundwork/render/screenbase.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pixman.h>
#include <random>
#include <vector>

// Times the renderer's copy, blend, textured quad and front-buffer conversion on whole frames,
// each against a pixman or memcpy case fed from the same seeds. Bitmaps come from RandomBitmap,
// are owned by BitmapPtr, and reach pixman through Wrap, which shares their pixels. OursBlit and
// PixmanCopy also compare bytes after the timed loop and mark the run as failed on a difference.
// The counter below is raised by the replaced operator new and read only by RegionQueries.
static std::atomic<uint64_t> g_allocations { 0 };

// Every allocation of the process is counted; the replacement pairs new with
// free, which is what the default operators do underneath.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The default new[] forwards here, so array allocations count as well; direct calls to malloc do
// not.
void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Returns the bitmap to the manager that created it; unique_ptr skips the call for null.
struct Deleter {
    void operator()(Bitmap* bitmap) const { BitmapManager::Instance().Destroy(bitmap); }
};
using BitmapPtr = std::unique_ptr<Bitmap, Deleter>;

// The seed fixes the generator's sequence, so equal arguments give equal pixels in separate
// benchmarks: OursBlit and PixmanOver both start from seeds 2 and 3.
BitmapPtr RandomBitmap(int width, int height, unsigned seed, bool translucent)
{
    BitmapPtr bitmap(BitmapManager::Instance().Create(width, height));
    std::mt19937 random(seed);
    for (int i = 0; i < width * height; ++i) {
        Rgba pixel = Rgba::FromWord(random());
        // The tests run in order: i = 21, divisible by 3 and by 7, becomes opaque, i = 7 clear,
        // and i = 1 keeps its random alpha. Of every 21 pixels, 7 are made opaque and 2 clear.
        if (!translucent)
            pixel.a = 255;
        else if (i % 3 == 0)
            pixel.a = 255; // a mix of opaque, clear and translucent pixels
        else if (i % 7 == 0)
            pixel.a = 0;
        bitmap->GetImage()[i] = pixel;
    }
    return bitmap;
}

// pixman works directly on the bitmap's memory without owning it, so the bitmap must outlive every
// use of the image, and the caller must unref the image. The stride is in bytes.
pixman_image_t* Wrap(Bitmap* bitmap, pixman_format_code_t format)
{
    return pixman_image_create_bits(format, bitmap->GetWidth(), bitmap->GetHeight(),
        reinterpret_cast<uint32_t*>(bitmap->GetImage()), bitmap->GetPitch());
}

// A premultiplied copy for pixman's OVER.
BitmapPtr Premultiplied(Bitmap const* bitmap)
{
    BitmapPtr copy(BitmapManager::Instance().Create(bitmap));
    for (int i = 0; i < copy->GetWidth() * copy->GetHeight(); ++i) {
        Rgba& p = copy->GetImage()[i];
        // Integer division rounds down: a channel of 200 at alpha 128 gives 25600 / 255 = 100.
        // Alpha 255 leaves the colour alone and alpha 0 clears it.
        p = Rgba(uint8_t(p.r * p.a / 255), uint8_t(p.g * p.a / 255), uint8_t(p.b * p.a / 255), p.a);
    }
    return copy;
}

void OursCopy(benchmark::State& state)
{
    auto source = RandomBitmap(kWidth, kHeight, 1, false);
    BitmapPtr target(BitmapManager::Instance().Create(kWidth, kHeight));
    bool const forced = state.range(0) != 0;
    for (auto _ : state) {
        if (forced)
            Render::Instance().CopyForced(source.get(), target.get(), 0, 0, 0, 0, kWidth, kHeight);
        else
            Render::Instance().Copy(source.get(), target.get(), 0, 0);
        benchmark::DoNotOptimize(target->GetImage());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(OursCopy)->Arg(0)->Arg(1);

void PixmanCopy(benchmark::State& state)
{
    auto source = RandomBitmap(kWidth, kHeight, 1, false);
    BitmapPtr target(BitmapManager::Instance().Create(kWidth, kHeight));
    pixman_image_t* from = Wrap(source.get(), PIXMAN_a8r8g8b8);
    pixman_image_t* to = Wrap(target.get(), PIXMAN_a8r8g8b8);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(target->GetImage());
    }
    // Both images have the same format, so a copy must leave identical bytes; the check comes
    // after the loop and stays out of the timing.
    if (std::memcmp(source->GetImage(), target->GetImage(), size_t(source->GetByteSize())) != 0)
        state.SkipWithError("pixman's copy differs");
    pixman_image_unref(from);
    pixman_image_unref(to);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(PixmanCopy);

// The target is not reset between iterations, so each blit blends over the result of the one
// before. The check after the loop therefore takes two fresh copies of the background and blends
// once on each.
void OursBlit(benchmark::State& state)
{
    auto source = RandomBitmap(kWidth, kHeight, 2, true);
    auto background = RandomBitmap(kWidth, kHeight, 3, false);
    BitmapPtr target(BitmapManager::Instance().Create(background.get()));
    int const opacity = int(state.range(0));
    for (auto _ : state) {
        Render::Instance().Blit(source.get(), target.get(), 0, 0, opacity);
        benchmark::DoNotOptimize(target->GetImage());
    }
    // The vector blend against the one-pixel rule on the same pixels.
    BitmapPtr vector(BitmapManager::Instance().Create(background.get()));
    BitmapPtr scalar(BitmapManager::Instance().Create(background.get()));
    Render::Instance().Blit(source.get(), vector.get(), 0, 0, opacity);
    for (int y = 0; y < kHeight; ++y)
        BlendSpanScalar(scalar->GetImage() + y * kWidth, source->GetImage() + y * kWidth, kWidth, opacity);
    if (std::memcmp(vector->GetImage(), scalar->GetImage(), size_t(vector->GetByteSize())) != 0)
        state.SkipWithError("the vector blend differs from the scalar rule");
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(OursBlit)->Arg(255)->Arg(128);

void PixmanOver(benchmark::State& state)
{
    auto source = Premultiplied(RandomBitmap(kWidth, kHeight, 2, true).get());
    auto background = RandomBitmap(kWidth, kHeight, 3, false);
    pixman_image_t* from = Wrap(source.get(), PIXMAN_a8r8g8b8);
    pixman_image_t* to = Wrap(background.get(), PIXMAN_a8r8g8b8);
    // At 255 there is no mask and pixman composites just two images; a lower opacity goes in as a
    // solid mask whose alpha scales the source.
    pixman_image_t* mask = nullptr;
    if (state.range(0) < 255) {
        // Multiplying by 257 stretches 8 bits to pixman's 16: 255 becomes 65535 and 128 becomes
        // 32896.
        pixman_color_t const alpha { 0, 0, 0, uint16_t(state.range(0) * 257) };
        mask = pixman_image_create_solid_fill(&alpha);
    }
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, from, mask, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(background->GetImage());
    }
    if (mask)
        pixman_image_unref(mask);
    pixman_image_unref(from);
    pixman_image_unref(to);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(PixmanOver)->Arg(255)->Arg(128);

// A texture of 256 x 256 stretched over the whole frame.
void OursQuad(benchmark::State& state)
{
    auto texture = RandomBitmap(256, 256, 4, false);
    BitmapPtr target(BitmapManager::Instance().Create(kWidth, kHeight));
    CScreenBase screen;
    screen.SetTexture(texture.get());
    for (auto _ : state) {
        // The corners run top left, top right, bottom right, bottom left, and the texture
        // coordinates follow the same order. Both are set inside the loop, so the setup is part of
        // the measured time.
        screen.SetPolygon(0, 0, 0.f, 2 * kWidth - 1, 0, 0.f, 2 * kWidth - 1, 2 * kHeight - 1, 0.f, 0, 2 * kHeight - 1, 0.f);
        screen.SetTextureCoords(0, 0, 256 << 16, 0, 256 << 16, 256 << 16, 0, 256 << 16);
        CRect* none = nullptr;
        screen.DrawPolygonBitmap(target.get(), none);
        benchmark::DoNotOptimize(target->GetImage());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(OursQuad);

void PixmanQuad(benchmark::State& state)
{
    auto texture = RandomBitmap(256, 256, 4, false);
    BitmapPtr target(BitmapManager::Instance().Create(kWidth, kHeight));
    pixman_image_t* from = Wrap(texture.get(), PIXMAN_x8r8g8b8);
    pixman_image_t* to = Wrap(target.get(), PIXMAN_a8r8g8b8);
    pixman_transform_t transform;
    // A pixman transform maps target to source, so the scale is the inverse of the stretch: 256 /
    // 800 = 0.32 texels per pixel across. The centre of the last column, 799.5, lands near 255.8,
    // still inside the texture.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(256.0 / kWidth), pixman_double_to_fixed(256.0 / kHeight));
    pixman_image_set_transform(from, &transform);
    pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(target->GetImage());
    }
    pixman_image_unref(from);
    pixman_image_unref(to);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(PixmanQuad);

// The conversion of a fully dirty frame into a 32-bit screen beside one memcpy.
void OursFlipConvert(benchmark::State& state)
{
    auto back = RandomBitmap(kWidth, kHeight, 5, false);
    std::vector<uint8_t> front(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        // The screen's pitch is in bytes, 800 * 4 = 3200, while the back buffer's is given as 800
        // pixels.
        UpdateFrontBuffer(back->GetImage(), kWidth, front.data(), kWidth * 4, 32, { 0, 0, kWidth, kHeight });
        benchmark::DoNotOptimize(front.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(OursFlipConvert);

void MemcpyFrame(benchmark::State& state)
{
    auto back = RandomBitmap(kWidth, kHeight, 5, false);
    std::vector<uint8_t> front(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        std::memcpy(front.data(), back->GetImage(), front.size());
        benchmark::DoNotOptimize(front.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(MemcpyFrame);

// A frame of a typical screen: a few dirty rectangles, and every control
// asking the region for its part. Reports the allocations of the queries per
// frame after the first (warm-up) frame, and those of building the region.
void RegionQueries(benchmark::State& state)
{
    ClipRegion region;
    region.Create(kWidth, kHeight);
    uint64_t queryAllocations = 0;
    // Rebuilds the region, then counts only what the queries allocate, since start is read after
    // the unions. The summed results are returned so that the compiler cannot drop the queries.
    auto frame = [&] {
        region.Clear();
        // The first two rectangles overlap (x 100 to 210, y 30 to 50) and the third stands apart.
        region.Union({ 10, 10, 200, 40 });
        region.Union({ 100, 30, 300, 300 });
        region.Union({ 600, 500, 150, 80 });
        uint64_t const start = g_allocations.load();
        int total = 0;
        for (int control = 0; control < 40; ++control) {
            int count = 0;
            // The multipliers scatter the controls, and some reach past the frame: control 21
            // starts at x = 777 and ends at 897.
            region.Intersection({ (control * 37) % kWidth, (control * 53) % kHeight, 120, 60 }, count);
            total += count;
            total += region.IsWithinRegion({ control * 10, control * 10, 20, 20 });
        }
        int count = 0;
        region.GetRects(count);
        queryAllocations += g_allocations.load() - start;
        return total + count;
    };
    frame();
    // The warm-up frame has already added to this captured variable, so it is zeroed before the
    // timed frames.
    queryAllocations = 0;
    uint64_t const before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(frame());
    // The warm-up ran outside the loop, so iterations() leaves it out, as the counts do.
    double const frames = double(state.iterations());
    state.counters["query_allocations/frame"] = double(queryAllocations) / frames;
    state.counters["all_allocations/frame"] = double(g_allocations.load() - before) / frames;
}
BENCHMARK(RegionQueries);

} // namespace
