#pragma once

#include <cstdint>

struct SThreadGlobals;

// Base of every object that wants periodic calls on the thread that added its
// timers. A timer is the pair (object, interval): it becomes active at the
// next xUpdateObjTimers and fires there once per elapsed interval, so after a
// stall of k intervals it gets k calls in one frame (one with call-once).
// Adding and removing from inside a handler takes effect between frames.
// Timers must be removed on the thread that added them; on a thread without
// its globals no timer is kept.
class CTimer {
public:
    CTimer() = default;
    CTimer(CTimer const&) = default;
    CTimer& operator=(CTimer const&) = default;
    // Removes every timer of the object on the calling thread.
    virtual ~CTimer();

    // `index` counts the calls of one update from 0; `last` marks the final one.
    virtual void TimerHandler(uint32_t interval, uint32_t index, bool last);

    // Live timers read the clock; the others count on the tick the frame
    // loop last read. 0 for interval 0 or a thread without globals; 1 when
    // the timer exists already (it goes on unchanged).
    int32_t AddTimer(uint32_t interval, bool callOnce = false, bool live = false);
    void RemoveTimer(uint32_t interval);
    void RemoveAllTimers();
};

int32_t xAddTimer(CTimer* object, uint32_t interval, bool callOnce, bool live);
void xRemoveTimer(CTimer* object, uint32_t interval);
void xRemoveTimerAll(CTimer* object);
// Creates the calling thread's two timer lists when missing.
void ValidateTimerList();
// Drops the removed active timers.
void xRemoveNotActiveTimers();
// Makes the pending timers active; their first interval counts from now.
void xAddPendingTimers();
// The per-frame timer service that the frame handler runs once per frame.
void xUpdateObjTimers();

// Frees every timer record of `block` and both lists; the thread block's
// clean-up calls it.
void FreeTimerLists(SThreadGlobals& block);
