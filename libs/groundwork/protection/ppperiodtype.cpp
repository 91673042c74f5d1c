/*
 * Carries the list of period types, with their length in days, to and from a KCBL document through
 * the pp_list templates.
 */
#include "groundwork/protection/ppperiodtype.h"

#include "groundwork/protection/pplist.h"

#include <utility>

uint32_t const PPPeriodType::MaxNameLength = 32;

PPPeriodType::PPPeriodType(uint32_t id, std::string name, uint32_t noOfDays, bool active)
    : m_id(id)
    , m_name(std::move(name))
    , m_noOfDays(noOfDays)
    , m_active(active)
{
}

bool PPPeriodType::WriteToKcbl(std::list<PPPeriodType> const& types, CKCBL& kcbl)
{
    return pp_list::Write(
        types, kcbl, "PPPeriodType", "PeriodTypes", "PeriodType", [](PPPeriodType const& t, CKCBL& k) {
            // The day count goes unsigned and the active flag signed, so the reader uses GetULong
            // for position 2 and GetLong for position 3.
            return k.NewItem("PeriodType", KULONG, t.m_id, KSTRING, t.m_name, KULONG, t.m_noOfDays, KLONG,
                       t.m_active ? 1 : 0, KEND)
                != 0;
        });
}

bool PPPeriodType::ReadFromKcbl(CKCBL& kcbl, std::list<PPPeriodType>& types)
{
    return pp_list::Read(kcbl, types, "PPPeriodType", "PeriodTypes", "PeriodType", true, [](CKCBL& k, PPPeriodType& t) {
        int32_t active = 0;
        if (!k.GetULong(0, &t.m_id) || !pp_list::ReadText(k, 1, t.m_name) || !k.GetULong(2, &t.m_noOfDays)
            || !k.GetLong(3, &active))
            return false;
        // Any nonzero number counts as active, though the writer sends just 1 or 0.
        t.m_active = active != 0;
        return true;
    });
}
