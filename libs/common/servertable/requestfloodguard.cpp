/*
 * Keeps a ring of request times for each user and starts a block when the ring is full and its
 * oldest and newest times lie close enough together. The end of a block is noticed only when that
 * user asks again.
 */
#include "common/servertable/requestfloodguard.h"

#include <algorithm>

namespace {
// Milliseconds from `from` to `to` on the wrapping clock; 0 when `to` is a
// slightly older reading.
uint32_t Span(uint32_t from, uint32_t to)
{
    if (to >= from)
        return to - from;
    // From 0xFFFFFFF0 to 0x10 the clock has wrapped and the result is 32; from 105 to 100 it is 0.
    return from - to < 0x80000000u ? 0 : to - from;
}
} // namespace

RequestFloodGuard::RequestFloodGuard(uint32_t count, uint32_t windowMs, uint32_t blockMs)
    : m_count(std::max<uint32_t>(count, 1))
    , m_windowMs(windowMs)
    , m_blockMs(static_cast<int32_t>(std::min<uint32_t>(blockMs, INT32_MAX)))
{
}

bool RequestFloodGuard::Check(uint32_t user)
{
    auto found = m_records.find(user);
    if (found == m_records.end()) {
        Record record;
        record.m_times.assign(m_count, Tick::GetLatestTick());
        m_records.emplace(user, std::move(record));
        return false;
    }
    Record& record = found->second;
    if (record.m_block == 0) {
        Tick const now(true);
        record.m_times[record.m_cursor] = now.GetValue();
        record.m_cursor = (record.m_cursor + 1) % m_count;
        record.m_written = std::min<size_t>(record.m_written + 1, m_count);
        // After the step the cursor stands on the oldest time: with a count of 3, the third write
        // moves it from 2 back to 0.
        uint32_t const oldest = record.m_times[record.m_cursor];
        uint32_t const span = Span(oldest, now.GetValue());
        if (span <= m_windowMs && record.m_written == m_count) {
            record.m_blockStart = now;
            record.m_block = m_blockMs;
        }
    } else {
        int32_t const remaining = record.m_block - static_cast<int32_t>(record.m_blockStart.Elapsed());
        // Whole seconds decide: with 999 ms left the division gives 0 and the block ends.
        if (remaining / 1000 <= 0)
            record.m_block = 0;
    }
    return record.m_block != 0;
}
