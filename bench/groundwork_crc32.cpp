// CRC-32 of the system (most significant bit first) beside zlib's crc32 (the
// reflected polynomial) over the same 100 MB buffer: the same amount of work
// per byte, so the ratio of the two throughputs is what counts.
#include "groundwork/checksum/crc32.h"

#include <benchmark/benchmark.h>
#include <vector>
#include <zlib.h>

namespace {

std::vector<unsigned char> const& Buffer()
{
    static std::vector<unsigned char> const buffer = [] {
        std::vector<unsigned char> bytes(100u * 1000u * 1000u);
        uint32_t state = 12345;
        for (auto& b : bytes) {
            state = state * 1103515245u + 12345u;
            b = static_cast<unsigned char>(state >> 24);
        }
        return bytes;
    }();
    return buffer;
}

void OurCrc32(benchmark::State& state)
{
    auto const& buffer = Buffer();
    for (auto _ : state) {
        uint32_t crc = 0;
        xCalcCRC(buffer.data(), static_cast<uint32_t>(buffer.size()), crc, 1);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(OurCrc32)->Unit(benchmark::kMillisecond);

void ZlibCrc32(benchmark::State& state)
{
    auto const& buffer = Buffer();
    for (auto _ : state) {
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32_z(crc, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(ZlibCrc32)->Unit(benchmark::kMillisecond);

} // namespace
