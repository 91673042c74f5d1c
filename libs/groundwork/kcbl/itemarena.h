#pragma once

#include <cstddef>
#include <vector>

// The memory of the items (and chunks) a document reads: large blocks handed
// out front to back and released all at once, so that reading and dropping a
// document of many items costs a handful of heap allocations. Space of an item
// deleted before then is not reused; it is bounded by the text that was read.
class ItemArena {
public:
    static constexpr size_t kFirstBlockSize = 4096;

    ItemArena() = default;
    ~ItemArena() { Release(); }
    ItemArena(ItemArena const&) = delete;
    ItemArena& operator=(ItemArena const&) = delete;

    // `size` bytes aligned to 8; null when out of memory.
    [[nodiscard]] void* Allocate(size_t size)
    {
        size = (size + 7) & ~size_t(7);
        if (static_cast<size_t>(m_end - m_next) < size && !Grow(size))
            return nullptr;
        void* block = m_next;
        m_next += size;
        return block;
    }
    // Makes the next block at least `bytes` large (an estimate of what follows).
    void Expect(size_t bytes) { m_nextBlockSize = bytes > m_nextBlockSize ? bytes : m_nextBlockSize; }
    void Release();
    // Releases everything handed out, as Release does, but keeps a small
    // first block for what comes next: a document that is read and dropped
    // over and over (a node's messages) then reads without a heap block.
    void Reset();

private:
    // The largest first block that Reset keeps.
    static constexpr size_t kKeptBlockSize = 16u * 1024u;

    bool Grow(size_t size);

    std::vector<void*> m_blocks;
    char* m_next { nullptr };
    char* m_end { nullptr };
    size_t m_nextBlockSize { kFirstBlockSize };
    size_t m_firstBlockSize { 0 };
};
