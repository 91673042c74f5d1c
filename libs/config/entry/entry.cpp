/*
 * Supplies what items and chunks share: comparison by type and key, and the head of the debug
 * text.
 */
#include "config/entry/entry.h"

#include "config/entry/text.h"

namespace ox2::config {

bool CEntry::IsSame(CEntry const* other) const
{
    // An item and a chunk of the same name are not the same.
    if (!other || other->GetType() != GetType())
        return false;
    std::string key;
    other->GetKey(key);
    std::string own;
    GetKey(own);
    return text::EqualsNoCase(own, key);
}

void CEntry::SetNesting(uint32_t, std::string)
{
}

void CEntry::GetDebugText(std::string& out) const
{
    // The width of 7 fits the longest names, Comment and Unknown, so the columns line up for every
    // type and scope.
    out = text::Format("[%7s,%7s]", GetTypeName(GetType()), GetScopeName(m_scope));
}

char const* CEntry::GetTypeName(int32_t type)
{
    switch (type) {
    case ENTRY_CHUNK:
        return "Chunk";
    case ENTRY_COMMENT:
        return "Comment";
    case ENTRY_ITEM:
        return "Item";
    default:
        return "Unknown";
    }
}

char const* CEntry::GetScopeName(int32_t scope)
{
    switch (scope) {
    case SCOPE_NONE:
        return "None";
    case SCOPE_SYMBOL:
        return "Symbol";
    default:
        return "Unknown";
    }
}

} // namespace ox2::config
