#pragma once

#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <list>

class CKCBL;

// A requested change of one limit.
class PPNewLimit {
public:
    PPNewLimit() = default;
    PPNewLimit(uint32_t limitTypeId, uint32_t periodTypeId, xmoney const& newLimit);

    [[nodiscard]] uint32_t GetLimitTypeId() const { return m_limitTypeId; }
    [[nodiscard]] uint32_t GetPeriodTypeId() const { return m_periodTypeId; }
    [[nodiscard]] xmoney const& GetNewLimit() const { return m_newLimit; }

    // The sub-chunk "NewLimits" with one item "NewLimit" per entry; may be empty.
    static bool WriteToKcbl(std::list<PPNewLimit> const& limits, CKCBL& kcbl);
    static bool ReadFromKcbl(CKCBL& kcbl, std::list<PPNewLimit>& limits);

    bool operator==(PPNewLimit const&) const = default;

private:
    uint32_t m_limitTypeId { 0 };
    uint32_t m_periodTypeId { 0 };
    xmoney m_newLimit { -1 };
};
