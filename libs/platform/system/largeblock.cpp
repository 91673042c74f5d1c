#include "platform/system/largeblock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

    constexpr size_t kLargePage = size_t { 2 } << 20;

} // namespace

LargeBlock::LargeBlock(size_t bytes)
{
    if (bytes < kLargePage) {
        m_data = std::malloc(bytes == 0 ? 1 : bytes);
        return;
    }
    // A mapping of its own, cut to whole aligned large pages, so that the
    // advice covers all of the block and no small pages of the heap are reused.
    size_t const rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    size_t const mapped = rounded + kLargePage;
    void* const map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return;
    auto const start = reinterpret_cast<uintptr_t>(map);
    uintptr_t const aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start)
        munmap(map, aligned - start);
    if (size_t const tail = start + mapped - (aligned + rounded); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    m_data = reinterpret_cast<void*>(aligned);
    m_mapped = rounded;
#ifdef MADV_HUGEPAGE
    // Only advice: without large pages the block works the same.
    madvise(m_data, rounded, MADV_HUGEPAGE);
#endif
}

LargeBlock::~LargeBlock()
{
    if (m_mapped > 0)
        munmap(m_data, m_mapped);
    else
        std::free(m_data);
}

} // namespace platform
