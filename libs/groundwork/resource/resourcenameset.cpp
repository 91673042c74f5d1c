/*
 * A hash table with linear probing whose slots refer to names kept in the pool. Add and Find share
 * Probe, which stops at the matching slot or at the first empty one. The load limit kept by Add
 * leaves empty slots, without which the probe for an absent name would never end.
 */
#include "groundwork/resource/resourcenameset.h"

#include "groundwork/strings/shortkeyhash.h"

#include <functional>

namespace {

constexpr size_t kFirstSlotCount = 1024;

} // namespace

uint32_t ResourceNameSet::Hash(std::string_view name) { return ResourceStrings::HashShortKey(name); }

size_t ResourceNameSet::Probe(std::string_view name, uint32_t hash) const
{
    // Needs a table that is not empty; the mask replaces a modulo because the size is a power of
    // two.
    size_t const mask = m_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        uint64_t const slot = m_slots[at];
        if (slot == 0
            || (static_cast<uint32_t>(slot >> 32) == hash && m_pool.Get(static_cast<uint32_t>(slot) - 1) == name))
            return at;
    }
}

// With 1024 slots the 769th name makes the table grow, as 769 * 4 = 3076 exceeds 3072.
uint32_t ResourceNameSet::Add(std::string_view name, bool& isNew)
{
    // At most three quarters full: probes stay short, and the slots of a
    // large table still fit in the cache.
    if ((m_count + 1) * 4 > m_slots.size() * 3)
        Grow();
    uint32_t const hash = Hash(name);
    // Looked up only after a possible Grow, which replaces the slot array.
    uint64_t& slot = m_slots[Probe(name, hash)];
    isNew = slot == 0;
    if (isNew) {
        uint32_t const index = m_pool.Add(name);
        // The plus one keeps name 0 with hash 0 apart from an empty slot.
        slot = (uint64_t { hash } << 32) | (uint64_t { index } + 1);
        ++m_count;
    }
    return static_cast<uint32_t>(slot) - 1;
}

bool ResourceNameSet::Find(std::string_view name, uint32_t& index) const
{
    if (m_slots.empty())
        return false;
    uint64_t const slot = m_slots[Probe(name, Hash(name))];
    if (slot == 0)
        return false;
    index = static_cast<uint32_t>(slot) - 1;
    return true;
}

void ResourceNameSet::Grow() { Rehash(m_slots.empty() ? kFirstSlotCount : m_slots.size() * 2); }

void ResourceNameSet::Reserve(size_t count)
{
    size_t slots = m_slots.empty() ? kFirstSlotCount : m_slots.size();
    // For 2000 names, 8000 exceeds 3072 and 6144 but not 12288, which gives 4096 slots.
    while (count * 4 > slots * 3)
        slots *= 2;
    if (slots != m_slots.size())
        Rehash(slots);
    m_pool.Reserve(count > m_count ? count - m_count : 0);
}

void ResourceNameSet::Rehash(size_t slotCount)
{
    std::vector<uint64_t> old(slotCount, 0);
    old.swap(m_slots);
    size_t const mask = m_slots.size() - 1;
    for (uint64_t const slot : old) {
        if (slot == 0)
            continue;
        // The stored hash places the slot again without reading the name.
        size_t at = (slot >> 32) & mask;
        while (m_slots[at] != 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

void ResourceNameSet::Clear()
{
    m_pool.Clear();
    m_slots.clear();
    m_count = 0;
}
