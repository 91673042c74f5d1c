/*
 * Keeps freed objects in a ring for reuse and falls back on the allocate and release callbacks
 * when the ring is empty or full. Alloc and Free are the outer path: they run the take and return
 * hooks around the pool and system steps, which run none. Handler refills or trims the stock,
 * driven by xHandlerObjPools for pools that joined the thread's list. The thread's globals hold
 * that list and the node pools, which GetThreadNodePool makes and FreeThreadPools deletes.
 */
#include "groundwork/container/objpool.h"

#include "groundwork/container/llist.h"
#include "groundwork/core/globals.h"
#include "groundwork/core/memory.h"
#include "groundwork/log/log.h"

#include <cstring>

namespace {

ox::log::Log const log("container.objpool");

constexpr uint32_t NodePoolCapacity = 256;
constexpr uint32_t NodePoolSlots = sizeof(SThreadGlobals::pools) / sizeof(SThreadGlobals::pools[0]);

} // namespace

CObjPool::~CObjPool()
{
    if (!m_ring)
        return;
    // Dequeue nulls each slot it empties, so a non-null slot holds an object the pool still has to
    // release.
    for (uint32_t i = 0; i < m_capacity; ++i) {
        if (void* object = m_ring[i]) {
            if (m_onReturn)
                m_onReturn(object);
            m_release(object);
        }
    }
    xFreeMem(m_ring);
    m_ring = nullptr;
    m_held = m_capacity = m_write = m_read = 0;
    // A pool left in the list would be called by xHandlerObjPools after its death. The list is
    // looked up on the calling thread, so a pool that joined one must be destroyed on that same
    // thread.
    if (m_idle != -1) {
        if (SThreadGlobals* block = xThreadLocalData_Get(); block && block->objectPools)
            block->objectPools->DeleteItem(this);
    }
}

int32_t CObjPool::Init(uint32_t minimum, int32_t idleMs, uint32_t capacity, AllocateFunction allocate,
    ObjectFunction release, ObjectFunction onTake, ObjectFunction onReturn)
{
    if (m_ring)
        return log.Error("CObjPool::Init: pool is already initialised: capacity %u", static_cast<unsigned>(capacity));
    if (capacity < 2 || !allocate || !release)
        return log.Error("CObjPool::Init: needs a capacity of at least 2 and both allocate and release callbacks: "
                         "capacity %u",
            static_cast<unsigned>(capacity));
    // One slot stays empty, so capacity 4 takes a minimum of 3 at most; the filling loop below
    // could never reach 4.
    if (minimum >= capacity)
        return log.Error("CObjPool::Init: minimum stock does not fit the ring: minimum %u, capacity %u",
            static_cast<unsigned>(minimum), static_cast<unsigned>(capacity));
    // The ring size is the caller's to choose; keep its byte count inside 32 bits.
    if (capacity > 0xFFFFFFFFu / sizeof(void*))
        return log.Error("CObjPool::Init: capacity too large: %u", static_cast<unsigned>(capacity));

    m_minimum = minimum;
    m_idle = idleMs;
    m_allocate = allocate;
    m_release = release;
    m_onTake = onTake;
    m_onReturn = onReturn;
    m_lastShrink.Update();
    m_held = m_write = m_read = 0;
    m_ring = static_cast<void**>(xAllocMem(static_cast<uint32_t>(capacity * sizeof(void*))));
    if (!m_ring)
        return log.Error("CObjPool::Init: out of memory for the ring: capacity %u", static_cast<unsigned>(capacity));
    std::memset(m_ring, 0, capacity * sizeof(void*));
    m_capacity = capacity;

    while (m_held < m_minimum) {
        if (!Handler_AddNewToPool())
            return log.Error(
                "CObjPool::Init: could not make the minimum stock: minimum %u", static_cast<unsigned>(minimum));
    }
    if (m_idle != -1) {
        SThreadGlobals* block = xThreadLocalData_Get();
        if (!block)
            return log.Error("CObjPool::Init: a shrinking pool needs the thread's globals: idle %d", idleMs);
        if (!block->objectPools)
            block->objectPools = new CLList;
        if (!block->objectPools->InsertLast(this))
            return log.Error("CObjPool::Init: could not join the thread's pool list: idle %d", idleMs);
    }
    return 1;
}

void* CObjPool::Alloc_FromPool()
{
    void* object = Dequeue();
    if (object)
        --m_held;
    return object;
}

void* CObjPool::Alloc_FromSystem() { return m_allocate ? m_allocate() : nullptr; }

int32_t CObjPool::Free_ToPool(void* object)
{
    if (!Enqueue(object))
        return 0;
    // Enqueue and Dequeue leave m_held alone; changing it here and in Alloc_FromPool keeps it
    // equal to the number of objects in the ring.
    ++m_held;
    return 1;
}

void CObjPool::Free_ToSystem(void* object)
{
    if (m_release)
        m_release(object);
}

int32_t CObjPool::Enqueue(void* object)
{
    // Equal indices mean empty, so full is one short of that: with capacity 4, m_read 0 and
    // m_write 3, the next slot is 0 and the object is refused with three held.
    if (!m_ring || IsFull())
        return 0;
    m_ring[m_write] = object;
    m_write = NextSlot(m_write);
    return 1;
}

void* CObjPool::Dequeue()
{
    if (!m_ring || m_read == m_write)
        return nullptr;
    void* object = m_ring[m_read];
    m_ring[m_read] = nullptr;
    m_read = NextSlot(m_read);
    return object;
}

void* CObjPool::Alloc()
{
    void* object = Alloc_FromPool();
    if (!object)
        object = Alloc_FromSystem();
    // Fresh objects get the hook too, so callers see the same state from either source.
    if (object && m_onTake)
        m_onTake(object);
    return object;
}

void CObjPool::Free(void* object)
{
    if (!object)
        return;
    if (m_onReturn)
        m_onReturn(object);
    if (!Free_ToPool(object))
        Free_ToSystem(object);
}

int32_t CObjPool::Handler_AddNewToPool()
{
    void* object = Alloc_FromSystem();
    if (!object)
        return 0;
    if (Free_ToPool(object))
        return 1;
    Free_ToSystem(object);
    return 0;
}

void CObjPool::Handler_DeleteOneFromPool()
{
    if (void* object = Alloc_FromPool())
        Free_ToSystem(object);
}

int32_t CObjPool::Handler()
{
    if (m_minimum > 0 && m_held < m_minimum)
        Handler_AddNewToPool();
    // After Init only a shrink restarts the clock, not Alloc or Free. With a minimum of 2 and 5
    // held, three idle periods bring the stock down to 2.
    if (m_idle != -1 && m_held > m_minimum && m_lastShrink.Timeout(static_cast<uint32_t>(m_idle))) {
        m_lastShrink.Update();
        Handler_DeleteOneFromPool();
    }
    return 1;
}

void xHandlerObjPools()
{
    if (!IsUsingObjectPools())
        return;
    SThreadGlobals* block = xThreadLocalData_Get();
    if (!block || !block->objectPools)
        return;
    // Walks the nodes without the cursor. The next link is read after Handler, so its callbacks
    // must not destroy the pool being served.
    for (CNode* node = block->objectPools->GetHeadNode(); node; node = node->next)
        static_cast<CObjPool*>(node->item)->Handler();
}

CObjPool* GetThreadNodePool(uint32_t slot, CObjPool::AllocateFunction allocate, CObjPool::ObjectFunction release,
    CObjPool::ObjectFunction onTake, CObjPool::ObjectFunction onReturn)
{
    if (slot >= NodePoolSlots || !IsUsingObjectPools())
        return nullptr;
    SThreadGlobals* block = xThreadLocalData_Get();
    if (!block)
        return nullptr;
    if (CObjPool* pool = block->pools[slot])
        return pool;
    auto* pool = new CObjPool;
    // Idle -1 keeps a node pool out of the thread's pool list; joining would need a list node,
    // which itself comes from a node pool.
    if (!pool->Init(0, -1, NodePoolCapacity, allocate, release, onTake, onReturn)) {
        delete pool;
        return nullptr;
    }
    block->pools[slot] = pool;
    return pool;
}

void FreeThreadPools(SThreadGlobals& block)
{
    // The pool list's own nodes go back to the node pool, so the list goes first.
    delete block.objectPools;
    block.objectPools = nullptr;
    for (CObjPool*& pool : block.pools) {
        CObjPool* const doomed = pool;
        // Emptied before the delete, so nothing called from the destructor finds the dying pool
        // here.
        pool = nullptr;
        delete doomed;
    }
}
