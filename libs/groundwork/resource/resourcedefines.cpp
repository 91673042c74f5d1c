#include "groundwork/resource/resourcedefines.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

#include <cstring>

static ox::log::Log const log("resource.defines");

// Orders pool indexes by their names; a probe may be a name itself.
class ResourceDefines::NameOrder {
public:
    explicit NameOrder(ResourceNamePool const& pool)
        : m_pool(pool)
    {
    }
    template<typename A, typename B> bool operator()(A const& a, B const& b) const { return View(a) < View(b); }

private:
    std::string_view View(uint32_t index) const { return m_pool.Get(index); }
    static std::string_view View(std::string_view name) { return name; }

    ResourceNamePool const& m_pool;
};

bool ResourceDefines::Read(CResData& resources)
{
    if (!resources.EnterChunk("Defines", false))
        return true;
    for (char const* name : { "IDS_NONE", "IDB_NONE", "IDP_NONE", "IDG_NONE", "IDL_NONE" })
        Add(name, 0);
    Add("XCNTRL_CLOSE", 1002);
    bool ok = true;
    for (bool more = resources.ItemExists() != 0; more && ok; more = resources.NextItem(0) != 0) {
        if (resources.IsComment())
            continue;
        char const* name = resources.GetKeyword();
        int32_t id = 0;
        if (!name)
            ok = false;
        else if (std::strlen(name) > kMaxNameLength)
            ok = log.Error("Define name to big : \"%s\"", name);
        else if (!resources.GetLong(0, &id))
            ok = log.Error("Unable to get define id for \"%s\"", name);
        else
            Add(name, id);
    }
    resources.MainChunk();
    m_ids.Seal(NameOrder(m_pool));
    m_names.Seal();
    return ok;
}

void ResourceDefines::Free()
{
    m_pool.Clear();
    m_ids.Clear();
    m_names.Clear();
}

void ResourceDefines::Add(std::string_view name, int32_t id)
{
    uint32_t const index = m_pool.Add(name);
    m_ids.Add(index, id);
    m_names.Add(id, index);
}

bool ResourceDefines::GetId(std::string_view name, int32_t& id) const
{
    int32_t const* found = m_ids.Find(name, NameOrder(m_pool));
    if (!found)
        return false;
    id = *found;
    return true;
}

std::string ResourceDefines::GetName(int32_t id) const
{
    uint32_t const* found = m_names.Find(id);
    return found ? std::string(m_pool.Get(*found)) : std::string();
}
