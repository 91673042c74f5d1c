#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ox::xml {

// The memory of the nodes of one document being read: large blocks handed out
// front to back, so that a document of many elements costs a handful of heap
// allocations instead of one per element. The reader holds one reference while
// it reads and every node placed here holds one more; the blocks go with the
// last of them, so a node detached from its document stays valid however long
// it outlives the rest. The texts of the nodes are kept here too. The space
// of a node deleted early is not reused.
class XmlNodeArena {
public:
    // A new arena holding the one reference of its creator.
    static XmlNodeArena* Create();

    XmlNodeArena(XmlNodeArena const&) = delete;
    XmlNodeArena& operator=(XmlNodeArena const&) = delete;

    // Room for one node of `size` bytes, suitably aligned, with one reference
    // for it; throws std::bad_alloc as operator new does.
    void* Allocate(size_t size)
    {
        constexpr size_t kAlignment = alignof(std::max_align_t);
        size = (size + kAlignment - 1) & ~(kAlignment - 1);
        // Texts leave the front of the block unaligned.
        size_t const padding = (0 - reinterpret_cast<uintptr_t>(m_next)) & (kAlignment - 1);
        if (static_cast<size_t>(m_end - m_next) < padding + size)
            Grow(size);
        else
            m_next += padding;
        void* place = m_next;
        m_next += size;
        // Only the reader places nodes, on its own thread, but nodes handed out
        // earlier may be released on any other: they draw on references taken
        // ahead, which the creator's own reference keeps from running out.
        if (m_reserved == 0)
            Reserve();
        --m_reserved;
        return place;
    }
    // Room for `size` bytes of text, unaligned, kept with the nodes: takes no
    // reference of its own, as only the nodes placed here look at it.
    char* AllocateText(size_t size)
    {
        if (static_cast<size_t>(m_end - m_next) < size)
            Grow(size);
        auto* place = reinterpret_cast<char*>(m_next);
        m_next += size;
        return place;
    }
    // Makes the text of `size` bytes at `text`, the last one handed out, `more`
    // bytes longer: in place while nothing was placed after it and the block
    // has room, else as a copy further on. Returns where the text now is.
    char* ExtendText(char* text, size_t size, size_t more)
    {
        if (reinterpret_cast<std::byte*>(text) + size == m_next && static_cast<size_t>(m_end - m_next) >= more) {
            m_next += more;
            return text;
        }
        return MoveText(text, size, more);
    }
    // Takes back the text of `size` bytes at `text` when it was the last thing
    // handed out, so that the next node reuses its place; else keeps it.
    void DropText(char const* text, size_t size)
    {
        if (size > 0 && reinterpret_cast<std::byte const*>(text) + size == m_next)
            m_next -= size;
    }
    // Drops one node's reference; the last one frees the arena.
    void Release();
    // For the creator, on the one thread that places nodes: drops its own
    // reference (with what it holds in reserve); the last one frees the arena.
    void ReleaseCreator();

private:
    static constexpr size_t kFirstBlockSize = 16 * 1024;
    static constexpr size_t kLargestBlockSize = 1024 * 1024;

    XmlNodeArena() = default;
    ~XmlNodeArena() = default;

    // Starts a new block holding at least `size` bytes.
    void Grow(size_t size);
    // Takes node references ahead, in one step for many nodes.
    void Reserve();
    // ExtendText where the text cannot grow in place.
    char* MoveText(char* text, size_t size, size_t more);

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_next { nullptr };
    std::byte* m_end { nullptr };
    size_t m_nextBlockSize { kFirstBlockSize };
    std::atomic<size_t> m_references { 1 };
    // References taken ahead in one step for the nodes to come, so that
    // placing a node needs no atomic operation; only the creator's thread
    // touches it.
    size_t m_reserved { 0 };
};

} // namespace ox::xml
