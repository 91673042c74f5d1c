#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>

// A pool of equally sized objects: a ring of free objects, a minimum stock
// that is refilled one object per frame, and idle shrinking of one object per
// idle period. Belongs to one thread; not locked.
//
// The ring has `capacity` slots and holds at most capacity - 1 objects; an
// object freed into a full ring goes to the release callback.
class CObjPool {
public:
    using AllocateFunction = void* (*)();
    using ObjectFunction = void (*)(void*);

    CObjPool() = default;
    ~CObjPool();
    CObjPool(CObjPool const&) = delete;
    CObjPool& operator=(CObjPool const&) = delete;

    // `idleMs` -1: the pool never shrinks and takes no per-frame service;
    // otherwise it joins the calling thread's pool list, which needs the
    // thread's globals. `allocate` and `release` are required, `onTake` (run
    // on every object Alloc hands out) and `onReturn` (run on every object
    // Free takes back and on those still held at destruction) may be null.
    // 0 on bad arguments, a second Init, or when the ring or the minimum
    // stock cannot be had.
    int32_t Init(uint32_t minimum, int32_t idleMs, uint32_t capacity, AllocateFunction allocate, ObjectFunction release,
        ObjectFunction onTake, ObjectFunction onReturn);

    // A pooled object, or a new one when the ring is empty; null when the
    // allocate callback fails.
    [[nodiscard]] void* Alloc();
    void Free(void* object);
    // Per-frame service: refills one object below the minimum, then releases
    // one above it when the idle period has passed. Always 1.
    int32_t Handler();

    void* Alloc_FromPool();
    void* Alloc_FromSystem();
    int32_t Free_ToPool(void* object);
    void Free_ToSystem(void* object);
    int32_t Enqueue(void* object);
    void* Dequeue();
    int32_t Handler_AddNewToPool();
    void Handler_DeleteOneFromPool();

    [[nodiscard]] uint32_t GetHeldCount() const { return m_held; }
    [[nodiscard]] uint32_t GetCapacity() const { return m_capacity; }

private:
    uint32_t NextSlot(uint32_t index) const { return index + 1 == m_capacity ? 0 : index + 1; }
    bool IsFull() const { return m_capacity == 0 || NextSlot(m_write) == m_read; }

    AllocateFunction m_allocate { nullptr };
    ObjectFunction m_release { nullptr };
    ObjectFunction m_onTake { nullptr };
    ObjectFunction m_onReturn { nullptr };
    uint32_t m_minimum { 0 };
    int32_t m_idle { -1 };
    Tick m_lastShrink;
    uint32_t m_held { 0 };
    uint32_t m_capacity { 0 };
    uint32_t m_write { 0 };
    uint32_t m_read { 0 };
    void** m_ring { nullptr };
};

// The per-frame service of the calling thread's pools, run by the frame
// handler once per frame: Handler on every pool in the thread's pool list
// while object pools are switched on.
void xHandlerObjPools();

// The calling thread's pool in node-pool slot `slot` (0 list nodes, 2 tree
// nodes), created on first use with 256 slots, no minimum and no shrinking.
// Null while pools are switched off, when the thread has no globals, or when
// the pool cannot be made: callers then use the heap directly.
CObjPool* GetThreadNodePool(uint32_t slot, CObjPool::AllocateFunction allocate, CObjPool::ObjectFunction release,
    CObjPool::ObjectFunction onTake, CObjPool::ObjectFunction onReturn);

// Releases the calling thread's pool list (nodes only) and its node pools;
// the thread block's clean-up calls it.
struct SThreadGlobals;
void FreeThreadPools(SThreadGlobals& block);
