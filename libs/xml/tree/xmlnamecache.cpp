/*
 * Copies a name the cache lacks into the arena and files the view in one slot of the name's pair.
 */
#include "xml/tree/xmlnamecache.h"

#include "xml/tree/xmlnodearena.h"

#include <cstdint>
#include <cstring>

namespace ox::xml {

std::string_view XmlNameCache::Add(XmlNodeArena& arena, size_t first, char const* text, size_t length)
{
    char* kept = arena.AllocateText(length);
    std::memcpy(kept, text, length);
    // The second slot is used only when the first is taken and it is empty.
    std::string_view& slot = m_slots[first].empty() || !m_slots[first ^ 1].empty() ? m_slots[first] : m_slots[first ^ 1];
    slot = { kept, length };
    return slot;
}

} // namespace ox::xml
