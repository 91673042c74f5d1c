#include "wirelink/node/lag.h"

namespace {

// A tick standing at a given clock value.
struct TickAt : Tick {
    explicit TickAt(uint32_t value)
        : Tick(value, false)
    {
    }
};

} // namespace

Lag::Lag() = default;

void Lag::SetServerTime(uint32_t serverTime)
{
    uint32_t const half = m_clock.Elapsed() / 2;
    uint32_t const estimate = serverTime + half;
    uint32_t const local = Tick(true).GetValue();
    // Compared as a distance on the wrapping clock, so that a round trip
    // across the wrap does not turn a small offset into one of 49 days the
    // other way.
    if (static_cast<int32_t>(local - estimate) >= 0) {
        m_offset = local - estimate;
        m_localAhead = 1;
    } else {
        m_offset = estimate - local;
        m_localAhead = 0;
    }
    m_serverTime = serverTime;
}

uint32_t Lag::ElapsedSince(uint32_t serverTime) const
{
    uint32_t const local = m_localAhead ? serverTime + m_offset : serverTime - m_offset;
    Tick now(true);
    return now - TickAt(local);
}
