/*
 * Adds a block when Allocate runs out of room, and gives blocks back. Grow points m_next and m_end
 * at the newest block, Release frees them all, and Reset rewinds to the start of the first block
 * when that one is small enough to keep.
 */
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
    if (m_blocks.size() == 1)
        m_firstBlockSize = blockSize;
    m_next = static_cast<char*>(block);
    m_end = m_next + blockSize;
    // Doubling stops at 16 MiB, but a single larger request still gets its full size.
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

void ItemArena::Reset()
{
    if (m_blocks.empty() || m_firstBlockSize > kKeptBlockSize) {
        Release();
        return;
    }
    for (size_t i = 1; i < m_blocks.size(); ++i)
        xFreeMem(m_blocks[i]);
    m_blocks.resize(1);
    m_next = static_cast<char*>(m_blocks.front());
    m_end = m_next + m_firstBlockSize;
    m_nextBlockSize = std::min(m_firstBlockSize * 2, kMaxBlockSize);
}
