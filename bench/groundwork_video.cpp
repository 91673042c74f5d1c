// The conversion of a decoded 640 x 480 picture (4:2:0 planes) into 32-bit
// pixels beside SDL_ConvertPixels from IYUV to ARGB8888, the same work.
#include "groundwork/render/rgba.h"
#include "groundwork/video/ycbcrconvert.h"

#include <SDL.h>

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Converts one synthetic picture to 32-bit pixels with video::ConvertYCbCr and with SDL, counting
// pixels as items. Both sides build their own Planes, whose fixed pattern gives them identical
// input, and a conversion that reports failure marks the run as failed.
constexpr int Width = 640;
constexpr int Height = 480;

// One buffer holds Y, then U, then V, the order IYUV prescribes: 307,200 + 76,800 + 76,800 =
// 460,800 bytes, which is Width * Height * 3 / 2.
struct Planes {
    std::vector<uint8_t> bytes;
    Planes()
        : bytes(Width * Height * 3 / 2)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((i * 7919u) >> 3);
    }
    uint8_t const* Y() const { return bytes.data(); }
    uint8_t const* U() const { return bytes.data() + Width * Height; }
    uint8_t const* V() const { return bytes.data() + Width * Height + Width * Height / 4; }
};

void OurConversion(benchmark::State& state)
{
    Planes const planes;
    std::vector<Rgba> target(Width * Height);
    video::Plane const y { planes.Y(), Width, Height, Width };
    video::Plane const u { planes.U(), Width / 2, Height / 2, Width / 2 };
    video::Plane const v { planes.V(), Width / 2, Height / 2, Width / 2 };
    for (auto _ : state) {
        if (!video::ConvertYCbCr(y, u, v, 0, 0, Width, Height, target.data(), Width, Height))
            state.SkipWithError("conversion refused");
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(OurConversion);

void SdlConvertPixels(benchmark::State& state)
{
    Planes const planes;
    std::vector<uint32_t> target(Width * Height);
    for (auto _ : state) {
        // SDL gets one pointer and the Y pitch, and works out the chroma planes from them; ours
        // takes three planes with their own strides. Zero means success.
        if (SDL_ConvertPixels(Width, Height, SDL_PIXELFORMAT_IYUV, planes.bytes.data(), Width, SDL_PIXELFORMAT_ARGB8888,
                target.data(), Width * 4)
            != 0)
            state.SkipWithError(SDL_GetError());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * Width * Height);
}
BENCHMARK(SdlConvertPixels);

} // namespace
