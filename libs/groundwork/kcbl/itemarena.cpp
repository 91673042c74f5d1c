#include "groundwork/kcbl/itemarena.h"

#include "groundwork/core/memory.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kMaxBlockSize = 16u * 1024u * 1024u;

} // namespace

bool ItemArena::Grow(size_t size)
{
    size_t const blockSize = std::max(size, m_nextBlockSize);
    if (blockSize > 0x7FFFFFFFu)
        return false;
    void* block = xAllocMem(static_cast<uint32_t>(blockSize));
    if (!block)
        return false;
    m_blocks.push_back(block);
    m_next = static_cast<char*>(block);
    m_end = m_next + blockSize;
    m_nextBlockSize = std::min(blockSize * 2, kMaxBlockSize);
    return true;
}

void ItemArena::Release()
{
    for (void* block : m_blocks)
        xFreeMem(block);
    m_blocks.clear();
    m_next = m_end = nullptr;
    m_nextBlockSize = kFirstBlockSize;
}
