#include "groundwork/core/tick.h"

#include "platform/system/clock.h"

#include <ostream>

std::atomic<uint32_t> Tick::m_latestTick { 0 };

// The monotonic clock never steps back, so no lock or re-anchoring is needed.
uint32_t Tick::CurrentTick()
{
    return platform::MonotonicMilliseconds();
}

Tick::Tick(bool live)
    : m_value(0)
    , m_live(live)
{
    Update();
}

void Tick::Update()
{
    if (m_live)
        SetLatestTick(CurrentTick());
    m_value = GetLatestTick();
}

uint32_t Tick::Elapsed() const
{
    if (m_live)
        SetLatestTick(CurrentTick());
    return Diff(m_value, GetLatestTick());
}

std::ostream& operator<<(std::ostream& stream, Tick const& tick)
{
    return stream << tick.GetValue();
}

// The comparison rules, checked where they are defined.
namespace {
struct TickRules : Tick {
    static_assert(Diff(0xFFFFFFF0u, 0x10u) == 0x20u);
    static_assert(Diff(100u, 90u) == 0u);
    static_assert(Diff(100u, 100u + 0x80000000u) == 0x80000000u);
    static_assert(Less(0u, 0x90000000u) && Less(0x90000000u, 0u));
};
} // namespace
