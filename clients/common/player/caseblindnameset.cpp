#include "common/player/caseblindnameset.h"

#include <algorithm>
#include <cstring>

namespace common {

namespace {

    // Beyond this (1 MiB of slots) a table that one huge document grew is
    // given back rather than kept for documents that will not need it.
    constexpr size_t kKeptSlots = size_t { 1 } << 16;
    constexpr size_t kFirstSlots = 64;

    // Setting bit 5 of every byte folds ASCII letters to lower case, as the
    // equality does; the other bytes it merges only share a hash.
    constexpr uint64_t kFold = 0x2020202020202020u;

    uint64_t Word(char const* p)
    {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word | kFold;
    }

    uint64_t HalfWord(char const* p)
    {
        uint32_t half;
        std::memcpy(&half, p, sizeof half);
        return half | static_cast<uint32_t>(kFold);
    }

    uint64_t Mix(uint64_t hash, uint64_t word)
    {
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
        return hash ^ (hash >> 32);
    }

    // Whole words, the last one overlapping the one before, and for short
    // names overlapping halves or three bytes: every load stays inside the
    // name and no byte is handled alone.
    uint32_t Hash(char const* name)
    {
        size_t const n = std::strlen(name);
        uint64_t hash = n * 0x9E3779B97F4A7C15u;
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8)
                hash = Mix(hash, Word(name + i));
            hash = Mix(hash, Word(name + n - 8));
        } else if (n >= 4) {
            hash = Mix(hash, (HalfWord(name) << 32) | HalfWord(name + n - 4));
        } else if (n > 0) {
            auto const byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(name[i])); };
            hash = Mix(hash, (byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1) | (kFold & 0xFFFFFF));
        }
        // Words differ most in their high bytes, which a product carries
        // only upwards: the slot comes from the top of one more product.
        return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15u) >> 32);
    }

    char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool CaseBlindNameSet::Equal(char const* a, char const* b)
{
    for (; Lower(*a) == Lower(*b); ++a, ++b)
        if (*a == '\0')
            return true;
    return false;
}

void CaseBlindNameSet::Clear()
{
    m_count = 0;
    if (m_slots.size() > kKeptSlots) {
        m_slots = {};
        m_stamp = 1;
        return;
    }
    if (++m_stamp == 0) {
        // Once in four billion fills every slot is marked free again.
        std::fill(m_slots.begin(), m_slots.end(), Slot {});
        m_stamp = 1;
    }
}

void CaseBlindNameSet::Insert(char const* name)
{
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    uint32_t const hash = Hash(name);
    Slot& slot = m_slots[Probe(name, hash)];
    if (slot.stamp == m_stamp)
        return;
    slot = Slot { name, hash, m_stamp };
    ++m_count;
}

bool CaseBlindNameSet::Contains(char const* name) const
{
    return !m_slots.empty() && m_slots[Probe(name, Hash(name))].stamp == m_stamp;
}

// The slot holding the name, or else the free slot where it would go; the
// table is never full, so there always is one.
size_t CaseBlindNameSet::Probe(char const* name, uint32_t hash) const
{
    size_t const mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot const& slot = m_slots[i];
        if (slot.stamp != m_stamp || (slot.hash == hash && Equal(slot.name, name)))
            return i;
    }
}

void CaseBlindNameSet::Grow()
{
    std::vector<Slot> old(std::max(kFirstSlots, 2 * m_slots.size()));
    old.swap(m_slots);
    uint32_t const oldStamp = m_stamp;
    m_stamp = 1;
    m_count = 0;
    for (Slot const& slot : old)
        if (slot.stamp == oldStamp) {
            m_slots[Probe(slot.name, slot.hash)] = Slot { slot.name, slot.hash, m_stamp };
            ++m_count;
        }
}

} // namespace common
