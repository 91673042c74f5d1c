#pragma once

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <list>
#include <string>

// The sub-chunk form shared by the player-protection lists: a chunk named
// `chunkName` holding one item `itemName` per entry.
namespace pp_list {

ox::log::Log const& Channel();

// Value n as text; false when it is absent or not plain text.
inline bool ReadText(CKCBL& kcbl, int32_t n, std::string& text)
{
    char const* value = kcbl.GetString(n);
    if (!value || kcbl.GetDataType(n) != 2)
        return false;
    text = value;
    return true;
}

// `writeOne`(entry, kcbl) adds the entry's item; a failure leaves the
// sub-chunk open, as the result tells the caller to drop the document.
template<typename T, typename WriteOne>
bool Write(std::list<T> const& entries, CKCBL& kcbl, char const* className, char const* chunkName, char const* itemName,
    WriteOne writeOne)
{
    kcbl.NewChunk(KSTRING, chunkName, KEND);
    for (T const& entry : entries)
        if (!writeOne(entry, kcbl))
            return Channel().Error("%s::WriteToKcbl failed, unable to locate item %s", className, itemName);
    kcbl.ExitChunk();
    return true;
}

// `readOne`(kcbl, entry) reads the current item. The list is cleared first;
// on every way out the document is back in the chunk it started in, with
// restart mode 1.
template<typename T, typename ReadOne>
bool Read(CKCBL& kcbl, std::list<T>& entries, char const* className, char const* chunkName, char const* itemName,
    bool needsItems, ReadOne readOne)
{
    entries.clear();
    kcbl.RestartMode(1);
    if (!kcbl.FindSubChunk(chunkName) || !kcbl.EnterChunk())
        return Channel().Error("%s::ReadFromKcbl failed, sub chunk %s missing in kcbl", className, chunkName);
    kcbl.RestartMode(0);
    kcbl.FirstItem();
    bool ok = true;
    while (kcbl.FindItem(itemName)) {
        T entry;
        if (!readOne(kcbl, entry)) {
            ok = Channel().Error("%s::ReadFromKcbl failed, invalid item in kcbl", className);
            break;
        }
        entries.push_back(entry);
        kcbl.NextItem(0);
    }
    kcbl.ExitChunk();
    kcbl.RestartMode(1);
    if (ok && needsItems && entries.empty())
        return Channel().Error("%s::ReadFromKcbl failed, no items in kcbl", className);
    return ok;
}

} // namespace pp_list
