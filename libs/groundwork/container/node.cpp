/*
 * Gets and returns list nodes through the thread's pool or, without one, straight from the heap.
 * Both ways use the same xAllocMem and xFreeMem blocks, so a node may be taken one way and
 * returned the other.
 */
#include "groundwork/container/node.h"

#include "groundwork/container/objpool.h"
#include "groundwork/core/memory.h"

#include <cstring>

namespace {

constexpr uint32_t ListNodeSlot = 0;

void* NewBlock() { return xAllocMem(sizeof(CNode)); }

void ClearNode(void* node) { std::memset(node, 0, sizeof(CNode)); }

CObjPool* NodePool() { return GetThreadNodePool(ListNodeSlot, NewBlock, xFreeMem, ClearNode, ClearNode); }

} // namespace

CNode* CNode::Allocate(void* item)
{
    void* block = nullptr;
    if (CObjPool* pool = NodePool())
        block = pool->Alloc();
    else if ((block = NewBlock()))
        ClearNode(block);
    if (!block)
        return nullptr;
    auto* node = static_cast<CNode*>(block);
    // Set last, because the clearing before it would wipe the item.
    node->item = item;
    return node;
}

void CNode::Release(CNode* node)
{
    if (!node)
        return;
    if (CObjPool* pool = NodePool())
        pool->Free(node);
    else
        xFreeMem(node);
}

void CNode::ReleaseChain(CNode* first)
{
    CObjPool* pool = NodePool();
    while (first) {
        // Read before the release: returning a node to the pool zeroes its links.
        CNode* next = first->next;
        if (pool)
            pool->Free(first);
        else
            xFreeMem(first);
        first = next;
    }
}
