#pragma once

#include "groundwork/resource/resourcenamepool.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Distinct names of a resource document, numbered in the order they were
// first added, with a hashed look-up: tables of tens of thousands of names
// are filled once per load, where sorting them by their text would cost more
// than the reading.
class ResourceNameSet {
public:
    // The number of the name, added when new; isNew says which.
    uint32_t Add(std::string_view name, bool& isNew);
    [[nodiscard]] bool Find(std::string_view name, uint32_t& index) const;
    // Starts loading the slot where the look-up of the name begins, for a
    // caller that knows its names some adds ahead: in a table of tens of
    // thousands the slot is otherwise a cache miss per add.
    void Prefetch(std::string_view name) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[Hash(name) & (m_slots.size() - 1)]);
    }
    // Valid until the next Add or Clear.
    [[nodiscard]] std::string_view Get(uint32_t index) const { return m_pool.Get(index); }
    [[nodiscard]] size_t Size() const { return m_count; }
    // Makes room for `count` names in all, so that adding them rehashes nothing.
    void Reserve(size_t count);
    void Clear();

private:
    static uint32_t Hash(std::string_view name);
    // The slot holding the name, or the empty slot where it would go.
    [[nodiscard]] size_t Probe(std::string_view name, uint32_t hash) const;
    void Grow();
    void Rehash(size_t slotCount);

    ResourceNamePool m_pool;
    // 0 when empty, else the name's hash in the high half and its number
    // plus one in the low half.
    std::vector<uint64_t> m_slots; // empty, or a power of two in size
    size_t m_count { 0 };
};
