#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>

// A 32-bit millisecond count that wraps about every 49.7 days and is compared
// and subtracted wrap-aware. A live tick reads the clock when updated or asked
// for elapsed time; a tick that is not live takes the last value any live tick
// read, which costs nothing and stays constant within a frame.
class Tick {
public:
    explicit Tick(bool live = false);
    Tick(Tick const&) = default;
    Tick& operator=(Tick const&) = default;

    void Update();
    [[nodiscard]] uint32_t Elapsed() const;
    // True only once strictly more than `ms` milliseconds have elapsed.
    [[nodiscard]] bool Timeout(uint32_t ms) const { return ms < Elapsed(); }
    [[nodiscard]] uint32_t GetValue() const { return m_value; }
    [[nodiscard]] bool IsLive() const { return m_live; }

    Tick operator+(uint32_t ms) const { return Tick(m_value + ms, false); }
    Tick operator-(uint32_t ms) const { return Tick(m_value - ms, false); }
    Tick& operator+=(uint32_t ms)
    {
        m_value += ms;
        return *this;
    }
    Tick& operator-=(uint32_t ms)
    {
        m_value -= ms;
        return *this;
    }
    // Milliseconds from `other` to this tick.
    uint32_t operator-(Tick const& other) const { return Diff(other.m_value, m_value); }

    bool operator==(Tick const& other) const { return m_value == other.m_value; }
    bool operator!=(Tick const& other) const { return m_value != other.m_value; }
    bool operator<(Tick const& other) const { return Less(m_value, other.m_value); }
    bool operator>(Tick const& other) const { return Less(other.m_value, m_value); }
    bool operator<=(Tick const& other) const { return *this == other || *this < other; }
    bool operator>=(Tick const& other) const { return *this == other || *this > other; }

    static uint32_t Diff(Tick const& a, Tick const& b) { return Diff(a.m_value, b.m_value); }

    // The last clock value any live tick read.
    static uint32_t GetLatestTick() { return m_latestTick.load(std::memory_order_relaxed); }

protected:
    Tick(uint32_t value, bool live)
        : m_value(value)
        , m_live(live)
    {
    }

    // Time from `from` to `to`: 0 when `to` lies slightly before `from` (an
    // older reading), the wrapped distance when the counter wrapped between.
    static constexpr uint32_t Diff(uint32_t from, uint32_t to)
    {
        if (to >= from)
            return to - from;
        if (from - to < 0x80000000u)
            return 0;
        return to - from;
    }
    static constexpr bool Wrap(uint32_t a, uint32_t b) { return b < a && a - b >= 0x80000000u; }
    static constexpr bool Less(uint32_t a, uint32_t b) { return Wrap(a, b) || a < b; }

    static uint32_t CurrentTick();
    static void SetLatestTick(uint32_t value) { m_latestTick.store(value, std::memory_order_relaxed); }

private:
    static std::atomic<uint32_t> m_latestTick;

    uint32_t m_value;
    bool m_live;
};

std::ostream& operator<<(std::ostream& stream, Tick const& tick);

static_assert(sizeof(uint32_t) == 4);
