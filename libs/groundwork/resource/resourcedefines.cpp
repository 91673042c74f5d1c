/*
 * Keeps both lookups over one set of names: m_nameSet numbers each distinct name, m_ids holds the
 * id at that number, and m_names leads from an id back to a number. Add feeds all three, and Read
 * seals m_names after the last Add.
 */
#include "groundwork/resource/resourcedefines.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("resource.defines");

bool ResourceDefines::Read(CResData& resources)
{
    if (!resources.EnterChunk("Defines", false))
        return true;
    ResourceItems const& items = resources.ChunkItems();
    // The 6 are the built-in names added below. Comments are counted as well, so this is an upper
    // bound.
    size_t const count = items.Size() + 6;
    m_nameSet.Reserve(m_nameSet.Size() + count);
    m_ids.reserve(m_ids.size() + count);
    m_names.Reserve(count);
    // Added ahead of the file's items so that these definitions win; GetName(0) therefore gives
    // "IDS_NONE".
    for (char const* name : { "IDS_NONE", "IDB_NONE", "IDP_NONE", "IDG_NONE", "IDL_NONE" })
        Add(name, 0);
    Add("XCNTRL_CLOSE", 1002);
    bool ok = true;
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < items.Size() && ok; ++i) {
        if (i + kAhead < items.Size())
            m_nameSet.Prefetch(items[i + kAhead].Keyword());
        auto const item = items[i];
        if (item.IsComment())
            continue;
        std::string_view const name = item.Keyword();
        int32_t id = 0;
        if (name.size() > kMaxNameLength)
            ok = log.Error("Define name to big : \"%.*s\"", static_cast<int>(name.size()), name.data());
        else if (!item.GetLong(0, id))
            ok = log.Error("Unable to get define id for \"%.*s\"", static_cast<int>(name.size()), name.data());
        else
            Add(name, id);
    }
    resources.MainChunk();
    m_names.Seal();
    return ok;
}

void ResourceDefines::Free()
{
    m_nameSet.Clear();
    m_ids.clear();
    m_names.Clear();
}

void ResourceDefines::Add(std::string_view name, int32_t id)
{
    bool isNew = false;
    uint32_t const index = m_nameSet.Add(name, isNew);
    // Pushing only for new names keeps m_ids in line with the name numbers. After A = 1 and A = 2,
    // GetId("A") gives 1, while id 2 still leads back to "A".
    if (isNew)
        m_ids.push_back(id);
    m_names.Add(id, index);
}

bool ResourceDefines::GetId(std::string_view name, int32_t& id) const
{
    uint32_t index = 0;
    if (!m_nameSet.Find(name, index))
        return false;
    id = m_ids[index];
    return true;
}

std::string ResourceDefines::GetName(int32_t id) const
{
    uint32_t const* found = m_names.Find(id);
    return found ? std::string(m_nameSet.Get(*found)) : std::string();
}
