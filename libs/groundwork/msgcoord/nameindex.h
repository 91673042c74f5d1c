#pragma once

#include "groundwork/strings/shortbytes.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace msgcoord {

// Finds the entry of a message name on every delivery. Names are short
// (mostly under 32 bytes) and a coordinator holds a few hundred at most, so
// the index hashes and compares eight bytes at a time and probes an open
// table of its own: one hash and, nearly always, one comparison per look-up,
// without the division and the byte-wise hashing of a general-purpose map.
//
// The index keeps views: each name's text must stay in place as long as the
// index (the coordinator's map keys do). Entries are never removed.
template<typename Value>
class NameIndex {
public:
    // Adds `name`; a name already present keeps its first value.
    void Insert(std::string_view name, Value* value)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Grow();
        uint64_t const hash = Hash(name);
        size_t const mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = m_slots[at];
            if (!slot.value) {
                slot = Slot { hash, name.data(), name.size(), value };
                ++m_count;
                return;
            }
            if (slot.hash == hash && Equal(slot, name))
                return;
        }
    }

    // The value of `name`, or null when it has none.
    [[nodiscard]] Value* Find(std::string_view name) const
    {
        if (m_slots.empty())
            return nullptr;
        uint64_t const hash = Hash(name);
        size_t const mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot const& slot = m_slots[at];
            if (!slot.value)
                return nullptr;
            if (slot.hash == hash && Equal(slot, name))
                return slot.value;
        }
    }

    // The same hash for the same text on every call; exposed for tests.
    [[nodiscard]] static uint64_t Hash(std::string_view name)
    {
        char const* text = name.data();
        size_t size = name.size();
        uint64_t hash = (size + 1) * kMultiplier;
        if (size > 8) {
            for (; size > 8; text += 8, size -= 8)
                hash = (hash ^ Load8(text)) * kMultiplier;
            // The last eight bytes, overlapping the word before.
            hash = (hash ^ Load8(text + size - 8)) * kMultiplier;
        } else {
            hash = (hash ^ LoadShort(text, size)) * kMultiplier;
        }
        // The table takes the low bits, which the multiplications fill last.
        hash ^= hash >> 29;
        hash *= kMultiplier;
        return hash ^ (hash >> 32);
    }

private:
    struct Slot {
        uint64_t hash;
        char const* text;
        size_t size;
        Value* value; // null: an empty slot
    };

    static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

    static uint64_t Load8(char const* text)
    {
        uint64_t word;
        std::memcpy(&word, text, sizeof word);
        return word;
    }
    static uint32_t Load4(char const* text)
    {
        uint32_t word;
        std::memcpy(&word, text, sizeof word);
        return word;
    }
    // Up to eight bytes as one word; different texts of one size give
    // different words.
    static uint64_t LoadShort(char const* text, size_t size)
    {
        if (size >= 4)
            return Load4(text) | (uint64_t { Load4(text + size - 4) } << 32);
        if (size == 0)
            return 0;
        auto const byte = [text](size_t at) { return uint64_t { static_cast<uint8_t>(text[at]) }; };
        return byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16);
    }

    static bool Equal(Slot const& slot, std::string_view name)
    {
        return slot.size == name.size() && SameShortBytes(slot.text, name.data(), name.size());
    }

    void Grow()
    {
        std::vector<Slot> old(m_slots.empty() ? 16 : m_slots.size() * 2);
        old.swap(m_slots);
        size_t const mask = m_slots.size() - 1;
        for (Slot const& slot : old) {
            if (!slot.value)
                continue;
            size_t at = slot.hash & mask;
            while (m_slots[at].value)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots; // a power of two in size, at most three quarters full
    size_t m_count { 0 };
};

} // namespace msgcoord
