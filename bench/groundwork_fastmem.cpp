// CFastMem::memcpySSE beside the C library's memcpy on the same buffers:
// compare the two rows of each size (bytes per second) for the ratio.
#include "groundwork/machine/fastmem.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

template <void* (*Copy)(void*, void const*, size_t)>
void CopyBuffer(benchmark::State& state)
{
    size_t const size = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> source(size, 0x5A);
    std::vector<unsigned char> destination(size);
    for (auto _ : state) {
        Copy(destination.data(), source.data(), size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void* LibraryCopy(void* destination, void const* source, size_t count)
{
    return std::memcpy(destination, source, count);
}

} // namespace

BENCHMARK_TEMPLATE(CopyBuffer, &CFastMem::memcpySSE)->Name("memcpySSE")->Arg(4 << 10)->Arg(1 << 20)->Arg(64 << 20);
BENCHMARK_TEMPLATE(CopyBuffer, &LibraryCopy)->Name("libc_memcpy")->Arg(4 << 10)->Arg(1 << 20)->Arg(64 << 20);
