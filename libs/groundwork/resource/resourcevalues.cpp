/*
 * Fills an index from the id and value pairs of the "Values" chunk, which Get then searches. Read
 * seals the index after the last pair, also when a bad item cut the loop short; the pairs before
 * that item are kept.
 */
#include "groundwork/resource/resourcevalues.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("resource.values");

bool ResourceValues::Read(CResData& resources)
{
    if (!resources.EnterChunk("Values", false))
        return true;
    ResourceItems const& items = resources.ChunkItems();
    // Comments are counted too, so this is an upper bound.
    m_values.Reserve(items.Size());
    bool ok = true;
    for (size_t i = 0; i < items.Size() && ok; ++i) {
        auto const item = items[i];
        if (item.IsComment())
            continue;
        int32_t id = 0;
        int32_t value = 0;
        if (!item.GetLong(0, id) || !item.GetLong(1, value)) {
            std::string_view const name = item.Keyword();
            ok = log.Error("Unable to get id/value for \"%.*s\"", static_cast<int>(name.size()), name.data());
        } else
            m_values.Add(id, value);
    }
    resources.MainChunk();
    m_values.Seal();
    return ok;
}

bool ResourceValues::Get(int32_t id, int32_t& value) const
{
    int32_t const* found = m_values.Find(id);
    // An unknown id leaves `value` untouched.
    if (!found)
        return false;
    value = *found;
    return true;
}
