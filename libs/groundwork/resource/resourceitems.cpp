/*
 * Stores the items of a chunk in two flat lists: one record per item, and one list of values
 * shared by them all. A record holds the index of its first value, not a pointer, so the value
 * list may move as it grows. An Item already handed out does hold a pointer, so adding more items
 * can leave it dangling.
 */
#include "groundwork/resource/resourceitems.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/kcbl/kcblnumber.h"

#include <cstring>
#include <string>

bool ResourceItems::Item::GetLong(int32_t n, int32_t& value) const
{
    if (n < 0 || static_cast<uint32_t>(n) >= m_count || m_values[n].isArray)
        return false;
    return kcbl_number::ScanLongView(std::string_view(m_values[n].text, m_values[n].length), &value);
}

void ResourceItems::AddItem(TKCBLKeyword const& item)
{
    // Added before its values, so the list's present size is where they start: with 5 values
    // stored, the new item's first value is number 5.
    m_items.push_back({ item.keyword, static_cast<uint32_t>(m_values.size()), 0 });
    for (int32_t n = 0; n < item.numValues; ++n) {
        char const* text = item.values[n];
        m_values.push_back(
            { text, static_cast<uint32_t>(std::strlen(text)), item.GetKind(n) == TKCBLKeyword::KindArray });
        ++m_items.back().count;
    }
}

void ResourceItems::AddChunk(CKCBL& document)
{
    for (bool more = document.ItemExists() != 0; more; more = document.NextItem(0) != 0)
        AddItem(*document.GetCurKeyword());
}

void ResourceItems::Reserve(size_t items, size_t values)
{
    // Both counts come on top of what is already held.
    m_items.reserve(m_items.size() + items);
    m_values.reserve(m_values.size() + values);
}

void ResourceItems::Clear()
{
    m_items.clear();
    m_values.clear();
}
