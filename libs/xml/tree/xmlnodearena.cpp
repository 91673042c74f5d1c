#include "xml/tree/xmlnodearena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ox::xml {

namespace {

constexpr size_t kReferenceBatch = 4096;

} // namespace

XmlNodeArena* XmlNodeArena::Create()
{
    return new XmlNodeArena;
}

void XmlNodeArena::Reserve()
{
    m_references.fetch_add(kReferenceBatch, std::memory_order_relaxed);
    m_reserved = kReferenceBatch;
}

char* XmlNodeArena::MoveText(char* text, size_t size, size_t more)
{
    // Room for a few more pieces, so that a long text is not copied once per piece.
    char* moved = AllocateText(2 * (size + more));
    std::memcpy(moved, text, size);
    DropText(moved + size + more, size + more);
    return moved;
}

void XmlNodeArena::Grow(size_t size)
{
    size_t const blockSize = std::max(size, m_nextBlockSize);
    // operator new[] of bytes gives memory aligned for any object.
    m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
    m_next = m_blocks.back().get();
    m_end = m_next + blockSize;
    m_nextBlockSize = std::min(m_nextBlockSize * 2, kLargestBlockSize);
}

void XmlNodeArena::ReleaseCreator()
{
    size_t const unused = m_reserved + 1;
    m_reserved = 0;
    if (m_references.fetch_sub(unused, std::memory_order_acq_rel) == unused)
        delete this;
}

void XmlNodeArena::Release()
{
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

} // namespace ox::xml
