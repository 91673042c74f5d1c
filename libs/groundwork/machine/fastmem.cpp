/*
 * Copies memory in chunks with streaming stores and pulls areas into the cache ahead of use. The
 * public memcpy pointer starts at the standard function and is set again by a dynamic initialiser
 * that asks the processor, whereas Precache consults the CCPUInfo flags on each call. The warming
 * loops fold what they read into a volatile variable, so that the compiler cannot drop the reads.
 */
#include "groundwork/machine/fastmem.h"

#include "groundwork/machine/cpuinfo.h"
#include "platform/machine/cpu.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <xmmintrin.h>
#define CASINO_HAVE_SSE_INTRINSICS 1
#endif

namespace {

constexpr size_t kLine = 64;
constexpr size_t kChunkLines = 64;

// Asks the processor itself: the flags of CCPUInfo live in another file,
// whose initialisation may come after this one's.
void* (*ChooseCopy())(void*, void const*, size_t)
{
    uint32_t edx = 0;
    bool const sse = platform::CpuFeatureFlags(edx) && (edx >> 25 & 1u);
    return sse ? &CFastMem::memcpySSE : &::memcpy;
}

} // namespace

// Initialised with a constant, so the pointer is already usable when initialisers in other files
// run.
void* (*CFastMem::memcpy)(void*, void const*, size_t) = &::memcpy;

// Exists only for its initialiser, whose comma expression stores the chosen function.
[[maybe_unused]] static bool const s_copyChosen = (CFastMem::memcpy = ChooseCopy(), true);

void* CFastMem::memcpySSE(void* destination, void const* source, size_t count)
{
#if CASINO_HAVE_SSE_INTRINSICS && defined(__x86_64__)
    auto* to = static_cast<unsigned char*>(destination);
    auto const* from = static_cast<unsigned char const*>(source);
    size_t lines = count / kLine;
    while (lines > 0) {
        // A copy of 10000 bytes has 156 whole lines, handled as chunks of 64, 64 and 28; the last
        // 16 bytes are left for the byte loop.
        size_t const chunk = lines < kChunkLines ? lines : kChunkLines;
        // Read the chunk once so that the copy below finds it in the cache.
        volatile unsigned char sink = 0;
        for (size_t i = 0; i < chunk; ++i) {
            _mm_prefetch(reinterpret_cast<char const*>(from + i * kLine + 64), _MM_HINT_NTA);
            _mm_prefetch(reinterpret_cast<char const*>(from + i * kLine + 96), _MM_HINT_NTA);
            sink = sink ^ from[i * kLine];
        }
        for (size_t i = 0; i < chunk * kLine; i += 8) {
            long long word;
            std::memcpy(&word, from + i, sizeof(word));
            _mm_stream_si64(reinterpret_cast<long long*>(to + i), word);
        }
        to += chunk * kLine;
        from += chunk * kLine;
        lines -= chunk;
    }
    // Streaming stores are weakly ordered. The fence puts them before any later store, such as a
    // flag telling another thread that the copy is ready.
    _mm_sfence();
    for (size_t i = 0; i < count % kLine; ++i)
        to[i] = from[i];
    return destination;
#else
    return std::memcpy(destination, source, count);
#endif
}

void CFastMem::PrecacheSSE(void const* data, uint32_t count)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    volatile unsigned char sink = 0;
    for (size_t i = 0; i + kLine <= count; i += kLine) {
#if CASINO_HAVE_SSE_INTRINSICS
        _mm_prefetch(reinterpret_cast<char const*>(bytes + i + 64), _MM_HINT_NTA);
        _mm_prefetch(reinterpret_cast<char const*>(bytes + i + 96), _MM_HINT_NTA);
#endif
        sink = sink ^ bytes[i];
    }
}

void CFastMem::PrecacheMMX(void const* data, uint32_t count)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    volatile unsigned char sink = 0;
    for (size_t i = 0; i + kLine <= count; i += kLine)
        sink = sink ^ bytes[i];
}

// Does nothing when neither flag is set; warming is only a hint and changes no data.
void CFastMem::Precache(void const* data, uint32_t count)
{
    if (CCPUInfo::HasSSE())
        PrecacheSSE(data, count);
    else if (CCPUInfo::HasMMX())
        PrecacheMMX(data, count);
}
