#include "groundwork/resource/resourcevalues.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("resource.values");

bool ResourceValues::Read(CResData& resources)
{
    if (!resources.EnterChunk("Values", false))
        return true;
    m_values.Reserve(resources.CountItems());
    bool ok = true;
    for (bool more = resources.ItemExists() != 0; more && ok; more = resources.NextItem(0) != 0) {
        if (resources.IsComment())
            continue;
        char const* name = resources.GetKeyword();
        int32_t id = 0;
        int32_t value = 0;
        if (!name)
            ok = false;
        else if (!resources.GetLong(0, &id) || !resources.GetLong(1, &value))
            ok = log.Error("Unable to get id/value for \"%s\"", name);
        else
            m_values.Add(id, value);
    }
    resources.MainChunk();
    m_values.Seal();
    return ok;
}

bool ResourceValues::Get(int32_t id, int32_t& value) const
{
    int32_t const* found = m_values.Find(id);
    if (!found)
        return false;
    value = *found;
    return true;
}
