#include "groundwork/frame/framepacer.h"

#include "groundwork/core/globals.h"
#include "platform/system/clock.h"

#include <algorithm>

namespace {

constexpr uint32_t ForcedSleepMs = 20;
constexpr uint32_t MaxShortFrames = 5;

FramePacer s_pacer;

} // namespace

uint32_t FramePacer::Pace(SGlobals& globals)
{
    Tick const now(true);
    if (!m_started) {
        m_frameMark = now;
        m_started = true;
    }
    uint32_t const spent = Tick::Diff(m_frameMark, now);
    uint32_t const frameTime = static_cast<uint32_t>(std::max(globals.minimumFrameTime, 0));
    uint32_t rest = spent < frameTime ? frameTime - spent : 0;

    if (globals.maxWaitRequestPending && static_cast<uint32_t>(globals.maxWaitTime) < rest) {
        rest = static_cast<uint32_t>(globals.maxWaitTime);
        globals.maxWaitTime = 0;
        globals.maxWaitRequestPending = 0;
    }

    // The rest this frame found, before it is slept or handed on.
    uint32_t const found = rest;
    auto const callback = globals.waitOrSocketsCallback;
    bool forced = false;
    if (rest != 0 && (!callback || globals.frameWaitMode == 0)) {
        xSleep(rest);
        rest = 0;
    } else if (m_shortFrames > MaxShortFrames) {
        xSleep(ForcedSleepMs);
        forced = true;
    }
    if (callback)
        callback(rest);

    uint32_t const used = now.Elapsed();
    // A frame that rested through the rest it found (the wait callback
    // idling on quiet sockets too) is no busy frame, however short that rest
    // was; one that found none, or whose sockets cut it short, is. The
    // millisecond ticks may read one short of a whole wait.
    bool const rested = found != 0 && used + 1 >= found;
    // The forced sleep itself starts the count again.
    if (forced || rested || used > std::min(frameTime, ForcedSleepMs))
        m_shortFrames = 0;
    else
        ++m_shortFrames;
    m_frameMark.Update();
    return used;
}

uint32_t xHandlerSleep() { return glb ? s_pacer.Pace(*glb) : 0; }

void xSetXHandlerWaitMode(int32_t mode)
{
    if (glb)
        glb->frameWaitMode = mode;
}

void xSetXHandlerMaxWaitTime(int32_t ms)
{
    if (!glb)
        return;
    if (ms < 0)
        ms = 20;
    if (!glb->maxWaitRequestPending || ms < glb->maxWaitTime)
        glb->maxWaitTime = ms;
    glb->maxWaitRequestPending = 1;
}

void xSleep(uint32_t ms) { platform::SleepMilliseconds(ms); }

void SetMinimumFrameTime(int32_t ms)
{
    if (glb)
        glb->minimumFrameTime = ms;
}
