/*
 * Carries requested limit changes, each an id pair and an amount, to and from a KCBL document
 * through the pp_list templates.
 */
#include "groundwork/protection/ppnewlimit.h"

#include "groundwork/protection/pplist.h"

#include <utility>

PPNewLimit::PPNewLimit(uint32_t limitTypeId, uint32_t periodTypeId, xmoney const& newLimit)
    : m_limitTypeId(limitTypeId)
    , m_periodTypeId(periodTypeId)
    , m_newLimit(newLimit)
{
}

bool PPNewLimit::WriteToKcbl(std::list<PPNewLimit> const& limits, CKCBL& kcbl)
{
    return pp_list::Write(limits, kcbl, "PPNewLimit", "NewLimits", "NewLimit", [](PPNewLimit const& l, CKCBL& k) {
        return k.NewItem("NewLimit", KULONG, l.m_limitTypeId, KULONG, l.m_periodTypeId, KMONEY, &l.m_newLimit, KEND)
            != 0;
    });
}

bool PPNewLimit::ReadFromKcbl(CKCBL& kcbl, std::list<PPNewLimit>& limits)
{
    // An empty "NewLimits" reads as success with no requests, but a missing one fails.
    return pp_list::Read(kcbl, limits, "PPNewLimit", "NewLimits", "NewLimit", false, [](CKCBL& k, PPNewLimit& l) {
        // The amount's sign is not tested here; PPSettings::IsLimitValueValid judges it.
        return k.GetULong(0, &l.m_limitTypeId) && k.GetULong(1, &l.m_periodTypeId) && k.GetMoney(2, &l.m_newLimit);
    });
}
