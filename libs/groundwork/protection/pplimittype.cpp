/*
 * Carries the list of limit types to and from a KCBL document through the pp_list templates, one
 * item per type.
 */
#include "groundwork/protection/pplimittype.h"

#include "groundwork/protection/pplist.h"

#include <utility>

uint32_t const PPLimitType::MaxNameLength = 32;

PPLimitType::PPLimitType(uint32_t id, std::string name, bool active)
    : m_id(id)
    , m_name(std::move(name))
    , m_active(active)
{
}

bool PPLimitType::WriteToKcbl(std::list<PPLimitType> const& types, CKCBL& kcbl)
{
    return pp_list::Write(types, kcbl, "PPLimitType", "LimitTypes", "LimitType", [](PPLimitType const& t, CKCBL& k) {
        // The values sit at positions 0, 1 and 2, which the reader relies on.
        return k.NewItem("LimitType", KULONG, t.m_id, KSTRING, t.m_name, KLONG, t.m_active ? 1 : 0, KEND) != 0;
    });
}

bool PPLimitType::ReadFromKcbl(CKCBL& kcbl, std::list<PPLimitType>& types)
{
    return pp_list::Read(kcbl, types, "PPLimitType", "LimitTypes", "LimitType", true, [](CKCBL& k, PPLimitType& t) {
        int32_t active = 0;
        // Any value that is absent or of the wrong kind ends the whole read with false.
        if (!k.GetULong(0, &t.m_id) || !pp_list::ReadText(k, 1, t.m_name) || !k.GetLong(2, &active))
            return false;
        t.m_active = active != 0;
        return true;
    });
}
