/*
 * Checks amounts against one player limit, works out what is left of it, and carries lists of
 * limits to and from a KCBL document. The checks look at the pending amount when a change is
 * waiting, while the remaining value counts only the limit in force. Both directions go through
 * the pp_list templates, and the lambdas here fix the value order.
 */
#include "groundwork/protection/pplimitsettings.h"

#include "groundwork/protection/pplist.h"

#include <utility>

uint32_t const PPLimitSettings::MaxPendingEffectiveFromLength = 32;

PPLimitSettings::PPLimitSettings(uint32_t limitTypeId, uint32_t periodTypeId, bool required, xmoney const& maxValue,
    xmoney const& defaultValue, xmoney const& curLimit, xmoney const& curValue, xmoney const& pendingLimit,
    std::string pendingEffectiveFrom)
    : m_limitTypeId(limitTypeId)
    , m_periodTypeId(periodTypeId)
    , m_required(required)
    , m_maxValue(maxValue)
    , m_defaultValue(defaultValue)
    , m_curLimit(curLimit)
    , m_curValue(curValue)
    , m_pendingLimit(pendingLimit)
    , m_pendingEffectiveFrom(std::move(pendingEffectiveFrom))
{
}

bool PPLimitSettings::IsLimitValueValid(xmoney const& value) const
{
    // An optional limit without a maximum takes even a negative amount, so the unset -1 passes.
    if (!m_required && !(m_maxValue > "0.0"))
        return true;
    if (value < "0.0")
        return false;
    // Without a maximum only the sign counts. With a maximum of 500, both 0 and 500 pass and 501
    // fails.
    if (!(m_maxValue > "0.0"))
        return true;
    return !(value > m_maxValue);
}

bool PPLimitSettings::IsLimitValueValid() const
{
    return IsLimitValueValid(HasPendingLimit() ? m_pendingLimit : m_curLimit);
}

bool PPLimitSettings::IsLimitValueSame(xmoney const& value) const
{
    // With 100 in force and 50 pending, 50 is the same and 100 is not.
    xmoney const& reference = HasPendingLimit() ? m_pendingLimit : m_curLimit;
    if ((value > "0.0") != (reference > "0.0"))
        return false;
    return value == reference;
}

xmoney PPLimitSettings::GetRemainingValue() const
{
    // -1 keeps "no limit" apart from 0, which means used up.
    if (!(m_curLimit > "0.0"))
        return xmoney(-1);
    xmoney remaining = m_curLimit - m_curValue;
    // A limit of 100 with 120 used gives -20, reported as 0.
    if (remaining < "0.0")
        remaining = xmoney(0);
    return remaining;
}

bool PPLimitSettings::WriteToKcbl(std::list<PPLimitSettings> const& limits, CKCBL& kcbl)
{
    return pp_list::Write(limits, kcbl, "PPLimitSettings", "Limits", "Limit", [](PPLimitSettings const& l, CKCBL& k) {
        // Positions 0 to 8 must match the indexes in ReadFromKcbl.
        return k.NewItem("Limit", KULONG, l.m_limitTypeId, KULONG, l.m_periodTypeId, KULONG, l.m_required ? 1u : 0u,
                   KMONEY, &l.m_maxValue, KMONEY, &l.m_defaultValue, KMONEY, &l.m_curLimit, KMONEY, &l.m_curValue,
                   KMONEY, &l.m_pendingLimit, KSTRING, l.m_pendingEffectiveFrom, KEND)
            != 0;
    });
}

bool PPLimitSettings::ReadFromKcbl(CKCBL& kcbl, std::list<PPLimitSettings>& limits)
{
    return pp_list::Read(kcbl, limits, "PPLimitSettings", "Limits", "Limit", false, [](CKCBL& k, PPLimitSettings& l) {
        uint32_t required = 0;
        if (!k.GetULong(0, &l.m_limitTypeId) || !k.GetULong(1, &l.m_periodTypeId) || !k.GetULong(2, &required)
            || !k.GetMoney(3, &l.m_maxValue) || !k.GetMoney(4, &l.m_defaultValue) || !k.GetMoney(5, &l.m_curLimit)
            || !k.GetMoney(6, &l.m_curValue) || !k.GetMoney(7, &l.m_pendingLimit)
            || !pp_list::ReadText(k, 8, l.m_pendingEffectiveFrom))
            return false;
        l.m_required = required != 0;
        return true;
    });
}
