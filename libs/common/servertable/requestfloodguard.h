#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>
#include <map>
#include <vector>

// Refuses users who ask to join too often: after a user's first request
// (never counted), `count` further requests whose first and last lie at most
// `window` apart block him for `block`; while blocked every request is
// refused and not counted. Times are milliseconds of the table's clock.
class RequestFloodGuard {
public:
    RequestFloodGuard(uint32_t count, uint32_t windowMs, uint32_t blockMs);

    // Counts a request of the user; true when he must be refused.
    bool Check(uint32_t user);
    void Remove(uint32_t user) { m_records.erase(user); }
    void Clear() { m_records.clear(); }
    [[nodiscard]] size_t Size() const { return m_records.size(); }

private:
    struct Record {
        std::vector<uint32_t> m_times; // request ticks, a ring of `count`
        size_t m_cursor { 0 };
        int32_t m_block { 0 }; // ms, 0 when not blocked
        Tick m_blockStart;
        // How many request times were written (at most `count`). A written
        // time may equal the record's creation tick when requests come within
        // one millisecond, so the count, not the value, tells them apart.
        size_t m_written { 0 };
    };

    uint32_t m_count;
    uint32_t m_windowMs;
    int32_t m_blockMs;
    std::map<uint32_t, Record> m_records;
};
