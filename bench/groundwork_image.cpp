// The bitmap manager's Load of an 800 x 600 PNG and JPEG (file read, header
// check, decode, conversion, rows into the bitmap) beside SDL2_image's decode
// and conversion alone of the same bytes in memory.
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/testing/scratchfolder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// The pictures, made once with ImageMagick in a scratch folder.
std::string Picture(char const* type)
{
    // Removed at exit with the pictures in it.
    static ScratchFolder const folder;
    if (folder.Path().empty())
        return {};
    std::string const path = folder / (std::string("picture.") + type);
    if (!std::filesystem::exists(path)) {
        std::string const command = "convert -seed 7 -size 800x600 plasma:fractal -quality 90 " + path;
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return path;
}

void Ours(benchmark::State& state, char const* type)
{
    std::string const path = Picture(type);
    if (path.empty()) {
        state.SkipWithError("ImageMagick's convert could not make the picture");
        return;
    }
    BitmapManager& manager = BitmapManager::Instance();
    for (auto _ : state) {
        Bitmap* bitmap = manager.Load(path, true);
        if (!bitmap) {
            state.SkipWithError("the picture does not load");
            return;
        }
        benchmark::DoNotOptimize(bitmap->GetImage());
        manager.Destroy(bitmap);
    }
}

void Peer(benchmark::State& state, char const* type)
{
    std::string const path = Picture(type);
    if (path.empty()) {
        state.SkipWithError("ImageMagick's convert could not make the picture");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), {});
    for (auto _ : state) {
        SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        SDL_Surface* decoded = IMG_LoadTyped_RW(source, 1, type);
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
        benchmark::DoNotOptimize(converted->pixels);
        SDL_FreeSurface(converted);
        SDL_FreeSurface(decoded);
    }
}

void BM_LoadPng(benchmark::State& state) { Ours(state, "png"); }
void BM_SdlImagePng(benchmark::State& state) { Peer(state, "png"); }
void BM_LoadJpeg(benchmark::State& state) { Ours(state, "jpg"); }
void BM_SdlImageJpeg(benchmark::State& state) { Peer(state, "jpg"); }

} // namespace

BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlImagePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlImageJpeg)->Unit(benchmark::kMillisecond);
