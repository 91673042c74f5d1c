/*
 * Calls TimerHandler on registered objects when their intervals have passed, with lists of its own
 * for the calling thread. xAddTimer puts a record in the pending list; xUpdateObjTimers moves
 * pending records to the active list, walks it and makes the calls. Removal deletes a pending
 * record at once but only clears the object of an active one, which is freed when no walk can
 * stand on it. A handler may therefore add or remove timers, delete its own object or run a nested
 * update during the walk.
 */
#include "groundwork/frame/timer.h"

#include "groundwork/container/llist.h"
#include "groundwork/core/globals.h"
#include "groundwork/core/tick.h"

#include <new>

namespace {

struct ActiveTimer {
    // Null once removed; the record waits for the next update to drop it.
    CTimer* object;
    // Limits an update to one call, however many intervals have passed; the timer keeps running
    // afterwards.
    bool callOnce;
    uint32_t interval;
    Tick dueBase;
    bool live;
};

struct PendingTimer {
    CTimer* object;
    uint32_t interval;
    bool callOnce;
    bool live;
};

ActiveTimer* ActiveRecord(CNode* node) { return static_cast<ActiveTimer*>(node->item); }

PendingTimer* PendingRecord(CNode* node) { return static_cast<PendingTimer*>(node->item); }

// The calling thread's block with both lists in place; null without globals.
SThreadGlobals* TimerBlock()
{
    SThreadGlobals* block = xThreadLocalData_Get();
    if (!block)
        return nullptr;
    if (!block->activeTimers)
        block->activeTimers = new CLList;
    if (!block->pendingTimers)
        block->pendingTimers = new CLList;
    return block;
}

void DropRemoved(SThreadGlobals& block)
{
    CLList& active = *block.activeTimers;
    active.First();
    while (active.Exists()) {
        ActiveTimer* record = static_cast<ActiveTimer*>(active.Get());
        if (record->object) {
            active.Next();
            continue;
        }
        delete record;
        active.Delete(1);
    }
}

// Deletes the pending records of `object` (of `interval` only, unless 0).
void DropPending(CLList& pending, CTimer* object, uint32_t interval)
{
    pending.First();
    while (pending.Exists()) {
        PendingTimer* record = static_cast<PendingTimer*>(pending.Get());
        if (record->object != object || (interval != 0 && record->interval != interval)) {
            pending.Next();
            continue;
        }
        delete record;
        pending.Delete(1);
    }
}

} // namespace

// Keeps later updates from calling into a dead object. Only the calling thread's lists are
// reached, so an object must be destroyed on the thread that added its timers.
CTimer::~CTimer() { xRemoveTimerAll(this); }

void CTimer::TimerHandler(uint32_t, uint32_t, bool) { }

int32_t CTimer::AddTimer(uint32_t interval, bool callOnce, bool live)
{
    return xAddTimer(this, interval, callOnce, live);
}

void CTimer::RemoveTimer(uint32_t interval) { xRemoveTimer(this, interval); }

void CTimer::RemoveAllTimers() { xRemoveTimerAll(this); }

void ValidateTimerList() { TimerBlock(); }

int32_t xAddTimer(CTimer* object, uint32_t interval, bool callOnce, bool live)
{
    if (interval == 0 || !object)
        return 0;
    SThreadGlobals* block = TimerBlock();
    if (!block)
        return 0;
    // An object has at most one record per interval across both lists. Adding it again reports
    // success and leaves callOnce and live as they were. A removed active record has no object, so
    // it does not block adding the timer anew.
    for (CNode* node = block->pendingTimers->GetHeadNode(); node; node = node->next)
        if (PendingRecord(node)->object == object && PendingRecord(node)->interval == interval)
            return 1;
    for (CNode* node = block->activeTimers->GetHeadNode(); node; node = node->next)
        if (ActiveRecord(node)->object == object && ActiveRecord(node)->interval == interval)
            return 1;
    auto* record = new (std::nothrow) PendingTimer { object, interval, callOnce, live };
    if (!record)
        return 0;
    if (!block->pendingTimers->InsertLast(record)) {
        delete record;
        return 0;
    }
    return 1;
}

void xRemoveTimer(CTimer* object, uint32_t interval)
{
    SThreadGlobals* block = TimerBlock();
    // Interval 0 is turned away here because DropPending would take it to mean every interval.
    if (!block || !object || interval == 0)
        return;
    for (CNode* node = block->activeTimers->GetHeadNode(); node; node = node->next) {
        if (ActiveRecord(node)->object == object && ActiveRecord(node)->interval == interval) {
            ActiveRecord(node)->object = nullptr;
            break;
        }
    }
    DropPending(*block->pendingTimers, object, interval);
}

void xRemoveTimerAll(CTimer* object)
{
    SThreadGlobals* block = TimerBlock();
    if (!block || !object)
        return;
    for (CNode* node = block->activeTimers->GetHeadNode(); node; node = node->next)
        if (ActiveRecord(node)->object == object)
            ActiveRecord(node)->object = nullptr;
    DropPending(*block->pendingTimers, object, 0);
}

void xRemoveNotActiveTimers()
{
    // Inside an update the walk holds list nodes; that update drops them.
    if (SThreadGlobals* block = TimerBlock(); block && block->timerUpdateDepth == 0)
        DropRemoved(*block);
}

void xAddPendingTimers()
{
    SThreadGlobals* block = TimerBlock();
    if (!block)
        return;
    CLList& pending = *block->pendingTimers;
    while (pending.First()) {
        PendingTimer* record = static_cast<PendingTimer*>(pending.Get());
        auto* active = new (std::nothrow)
            ActiveTimer { record->object, record->callOnce, record->interval, Tick(record->live), record->live };
        // On failure the pending record stays in its list, and the next call tries it again.
        if (!active)
            return;
        if (!block->activeTimers->InsertLast(active)) {
            delete active;
            return;
        }
        delete record;
        pending.Delete(1);
    }
}

void xUpdateObjTimers()
{
    SThreadGlobals* block = TimerBlock();
    if (!block)
        return;
    // A handler may run a nested frame loop that updates again; only the
    // outermost update drops records, so the node this walk stands on stays.
    bool const outermost = block->timerUpdateDepth++ == 0;
    if (outermost)
        DropRemoved(*block);
    xAddPendingTimers();

    for (CNode* node = block->activeTimers->GetHeadNode(); node; node = node->next) {
        ActiveTimer* record = ActiveRecord(node);
        if (!record->object)
            continue;
        // With interval 100 and 350 ms elapsed, calls is 3 and dueBase moves on by 300, so the odd
        // 50 ms count towards the next call. The divisor is not 0, as xAddTimer refuses that
        // interval.
        uint32_t calls = record->dueBase.Elapsed() / record->interval;
        if (calls == 0)
            continue;
        // Moved on before the handlers run, so that a nested update does not count the same
        // intervals again.
        record->dueBase += record->interval * calls;
        if (record->callOnce)
            calls = 1;
        // Three calls pass the indexes 0, 1 and 2, with the last argument true on 2. The object is
        // tested before each call because the handler may have removed the timer or deleted the
        // object.
        for (uint32_t i = 0; i < calls && record->object; ++i)
            record->object->TimerHandler(record->interval, i, i == calls - 1);
    }

    if (outermost)
        DropRemoved(*block);
    // Timers that handlers added become active now, ready for the next update's walk.
    xAddPendingTimers();
    --block->timerUpdateDepth;
}

// The lists hold plain pointers, so the records are deleted first. This must not run inside an
// update, whose walk stands on a node of the active list. With the pointers null, TimerBlock can
// make new lists later.
void FreeTimerLists(SThreadGlobals& block)
{
    if (block.activeTimers) {
        for (CNode* node = block.activeTimers->GetHeadNode(); node; node = node->next)
            delete ActiveRecord(node);
        delete block.activeTimers;
        block.activeTimers = nullptr;
    }
    if (block.pendingTimers) {
        for (CNode* node = block.pendingTimers->GetHeadNode(); node; node = node->next)
            delete PendingRecord(node);
        delete block.pendingTimers;
        block.pendingTimers = nullptr;
    }
}
