#pragma once

#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <list>
#include <string>

class CKCBL;

// One limit of the player with its pending change. Amounts of -1 are "not
// set"; a pending change exists while its effective-from text is not empty.
class PPLimitSettings {
public:
    static uint32_t const MaxPendingEffectiveFromLength; // 32; not enforced here

    PPLimitSettings() = default;
    PPLimitSettings(uint32_t limitTypeId, uint32_t periodTypeId, bool required, xmoney const& maxValue,
        xmoney const& defaultValue, xmoney const& curLimit, xmoney const& curValue, xmoney const& pendingLimit,
        std::string pendingEffectiveFrom);

    [[nodiscard]] uint32_t GetLimitTypeId() const { return m_limitTypeId; }
    [[nodiscard]] uint32_t GetPeriodTypeId() const { return m_periodTypeId; }
    [[nodiscard]] bool IsRequired() const { return m_required; }
    [[nodiscard]] xmoney const& GetMaxValue() const { return m_maxValue; }
    [[nodiscard]] xmoney const& GetDefaultValue() const { return m_defaultValue; }
    [[nodiscard]] xmoney const& GetCurLimit() const { return m_curLimit; }
    [[nodiscard]] xmoney const& GetCurValue() const { return m_curValue; }
    [[nodiscard]] xmoney const& GetPendingLimit() const { return m_pendingLimit; }
    [[nodiscard]] std::string const& GetPendingEffectiveFrom() const { return m_pendingEffectiveFrom; }
    [[nodiscard]] bool HasPendingLimit() const { return !m_pendingEffectiveFrom.empty(); }

    // Whether `value` may be requested: anything when the limit is optional
    // and has no maximum, else not negative and not above a set maximum.
    [[nodiscard]] bool IsLimitValueValid(xmoney const& value) const;
    // The same test on the pending limit when there is one, else the current.
    [[nodiscard]] bool IsLimitValueValid() const;
    // Whether `value` equals the pending (else the current) limit.
    [[nodiscard]] bool IsLimitValueSame(xmoney const& value) const;
    // What is left of the current limit (never below 0); -1 when none is set.
    [[nodiscard]] xmoney GetRemainingValue() const;

    // The sub-chunk "Limits" with one item "Limit" per entry; may be empty.
    static bool WriteToKcbl(std::list<PPLimitSettings> const& limits, CKCBL& kcbl);
    static bool ReadFromKcbl(CKCBL& kcbl, std::list<PPLimitSettings>& limits);

    bool operator==(PPLimitSettings const&) const = default;

private:
    uint32_t m_limitTypeId { 0 };
    uint32_t m_periodTypeId { 0 };
    bool m_required { false };
    xmoney m_maxValue { -1 };
    xmoney m_defaultValue { -1 };
    xmoney m_curLimit { -1 };
    xmoney m_curValue { -1 };
    xmoney m_pendingLimit { -1 };
    std::string m_pendingEffectiveFrom;
};
