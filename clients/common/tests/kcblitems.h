#pragma once

#include "groundwork/kcbl/kcbl.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A KCBL packet's items, each as its name followed by its values, so that
// tests compare what crossed a node as plain text.
namespace kcblitems {

using Item = std::vector<std::string>;
using Items = std::vector<Item>;

inline Items ItemsOf(CKCBL& document)
{
    Items items;
    document.MainChunk();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        Item item { document.GetKeyword() };
        for (int32_t n = 0; n < document.GetNumStrings(); ++n)
            item.emplace_back(document.GetString(n) ? document.GetString(n) : "<null>");
        items.push_back(item);
    }
    return items;
}

// The items of a packet in KCBL text; none when the text does not read.
inline Items ItemsOf(std::string const& text)
{
    CKCBL document;
    if (!document.Import(text.c_str(), -1))
        return {};
    return ItemsOf(document);
}

inline bool Holds(Items const& items, char const* name)
{
    return std::any_of(items.begin(), items.end(), [name](Item const& item) { return item.front() == name; });
}

inline bool Holds(std::string const& text, char const* name) { return Holds(ItemsOf(text), name); }

} // namespace kcblitems
