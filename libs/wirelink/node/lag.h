#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>

// How far the local millisecond clock is from a server's, measured from one
// request and its answer: the server's clock is taken to have been read half
// way through the round trip. All arithmetic is unsigned 32-bit and wraps
// with the tick.
class Lag {
public:
    Lag();

    // The request leaves now.
    void Restart() { m_clock.Update(); }
    // Milliseconds since the request left.
    [[nodiscard]] uint32_t SinceRequest() const { return m_clock.Elapsed(); }
    // Takes the server's clock value from the answer and works out the offset.
    void SetServerTime(uint32_t serverTime);
    // Milliseconds since the server's clock showed `serverTime`, in local
    // time; 0 for a time slightly in the future.
    [[nodiscard]] uint32_t ElapsedSince(uint32_t serverTime) const;

    [[nodiscard]] uint32_t GetServerTime() const { return m_serverTime; }
    [[nodiscard]] uint32_t GetOffset() const { return m_offset; }
    // 1 when the local clock is ahead of the server's by the offset (equal
    // clocks count as ahead), 0 when it is behind.
    [[nodiscard]] int32_t IsLocalAhead() const { return m_localAhead; }

private:
    Tick m_clock { true };
    uint32_t m_serverTime { 0 };
    uint32_t m_offset { 0 };
    int32_t m_localAhead { 0 };
};
