#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>

struct SGlobals;

// Keeps a frame loop at or below the minimum frame time of the globals: the
// rest of each frame is slept away or, in the socket wait mode, handed to the
// wait callback. More than five frames in a row that found no time to rest
// (or whose wait callback returned before the rest was over) force a 20 ms
// sleep, so that a busy loop never takes the whole processor.
class FramePacer {
public:
    // Paces one frame and returns the milliseconds it spent, the wait
    // callback included.
    uint32_t Pace(SGlobals& globals);

private:
    // Taken at the end of the previous frame, so the time up to the next
    // call is the time the frame's work took.
    Tick m_frameMark { true };
    bool m_started { false };
    uint32_t m_shortFrames { 0 };
};

// The frame loop's pacing, once per frame on the main thread; 0 at once
// without globals. Nested frame loops share it.
uint32_t xHandlerSleep();
// Nonzero hands the rest of each frame to the wait callback instead of sleeping.
void xSetXHandlerWaitMode(int32_t mode);
// Asks that the next frame with more rest wait no longer than `ms` (negative
// means 20); of two requests the smaller stays.
void xSetXHandlerMaxWaitTime(int32_t ms);

// The frame's sleep.
void xSleep(uint32_t ms);
// Stores the minimum frame time in milliseconds; the value is not checked.
void SetMinimumFrameTime(int32_t ms);
