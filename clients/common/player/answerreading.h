#pragma once

#include "groundwork/kcbl/kcbl.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Small readers of answer packets on the info node, shared by the session's
// answer polls. Each works on the document's main chunk and leaves the
// cursor on the item it found.
namespace common::answer {

// Moves to the item (anywhere in the main chunk); false when missing.
inline bool Find(CKCBL& document, char const* item)
{
    document.MainChunk();
    document.FirstItem();
    return document.FindItem(item) != 0;
}

// The current item's value n, whole; false when absent.
inline bool Text(CKCBL const& document, int32_t n, std::string& out)
{
    char const* value = document.GetString(n);
    if (!value)
        return false;
    out = value;
    return true;
}

// The current item's value n cut to `size` - 1 characters, as a buffer of
// `size` characters reads it; false when absent.
inline bool Text(CKCBL const& document, int32_t n, size_t size, std::string& out)
{
    if (!Text(document, n, out))
        return false;
    if (size > 0 && out.size() >= size)
        out.resize(size - 1);
    return true;
}

} // namespace common::answer
