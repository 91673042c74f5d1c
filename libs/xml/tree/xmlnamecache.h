#pragma once

#include "groundwork/strings/shortbytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ox::xml {

class XmlNodeArena;

// Hands out one arena copy of each name a document repeats: a document uses a
// few element names many times over, so most names are found here instead of
// being copied again. A name may sit in either slot of a pair; a name that
// finds both taken by others is copied anew and takes the first over.
class XmlNameCache {
public:
    // Forgets every name, for the names of another arena.
    void Clear() { m_slots.fill({}); }
    // The text's copy in the arena; empty for an empty text.
    std::string_view Keep(XmlNodeArena& arena, char const* text, size_t length)
    {
        if (length == 0)
            return {};
        auto const byte = [&](size_t index) { return static_cast<uint32_t>(static_cast<unsigned char>(text[index])); };
        uint32_t const key
            = byte(0) | byte(length / 2) << 8 | byte(length - 1) << 16 | static_cast<uint32_t>(length) << 24;
        size_t const first = (key * 0x9E3779B1u) >> (32 - kSlotBits);
        if (Holds(m_slots[first], text, length))
            return m_slots[first];
        if (Holds(m_slots[first ^ 1], text, length))
            return m_slots[first ^ 1];
        return Add(arena, first, text, length);
    }

private:
    static constexpr unsigned kSlotBits = 8;

    static bool Holds(std::string_view slot, char const* text, size_t length)
    {
        return slot.size() == length && SameShortBytes(slot.data(), text, length);
    }
    std::string_view Add(XmlNodeArena& arena, size_t first, char const* text, size_t length);

    std::array<std::string_view, size_t { 1 } << kSlotBits> m_slots {};
};

} // namespace ox::xml
