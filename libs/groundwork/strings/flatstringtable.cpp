/*
 * Look-ups hash the key, probe the slots for that hash and confirm a match against the key's bytes
 * in the buffer. Writes first look for the key, then either store over its old text or append a
 * new entry and place it in a slot. Slots hold entry numbers and entries hold buffer offsets, so
 * the buffer can move or be compacted without the slots being touched.
 */
#include "groundwork/strings/flatstringtable.h"

#include "groundwork/strings/shortkeyhash.h"

#include <cstring>
#include <functional>
#include <utility>

namespace ResourceStrings {

namespace {

    // A power of two, since probes wrap with a mask of the size minus one; Grow keeps it so by
    // doubling.
    constexpr size_t kFirstSlotCount = 16;
    // Below this much, abandoned text is not worth a compaction.
    constexpr size_t kCompactionFloor = 64 * 1024;

} // namespace

uint32_t FlatStringTable::Hash(std::string_view key) { return HashShortKey(key); }

size_t FlatStringTable::FindEntry(std::string_view key, uint32_t hash) const
{
    // Without slots the mask below would wrap to all ones, so a new or cleared table is answered
    // here.
    if (m_slots.empty())
        return kNone;
    size_t const mask = m_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        uint64_t const slot = m_slots[at];
        if (slot == 0)
            return kNone;
        if (static_cast<uint32_t>(slot >> 32) == hash) {
            size_t const entry = static_cast<uint32_t>(slot) - 1;
            if (KeyOf(m_entries[entry]) == key)
                return entry;
        }
    }
}

size_t FlatStringTable::FindNextEntry(std::string_view key, uint32_t hash) const
{
    // After an append m_next equals the entry count, so the bound is tested before the entry is
    // read.
    if (m_next < m_entries.size()) {
        Entry const& next = m_entries[m_next];
        if (next.hash == hash && KeyOf(next) == key)
            return m_next;
    }
    return FindEntry(key, hash);
}

bool FlatStringTable::Find(std::string_view key, std::string_view& text) const
{
    size_t const entry = FindEntry(key, Hash(key));
    if (entry == kNone)
        return false;
    text = TextOf(m_entries[entry]);
    return true;
}

bool FlatStringTable::Replace(std::string_view key, std::string_view text)
{
    size_t const entry = FindNextEntry(key, Hash(key));
    if (entry == kNone)
        return false;
    m_next = entry + 1;
    Store(m_entries[entry], text);
    return true;
}

void FlatStringTable::Set(std::string_view key, std::string_view text)
{
    uint32_t const hash = Hash(key);
    if (size_t const entry = FindNextEntry(key, hash); entry != kNone) {
        m_next = entry + 1;
        Store(m_entries[entry], text);
        return;
    }
    // At most three quarters full, so that every probe meets an empty slot soon.
    if ((m_entries.size() + 1) * 4 > m_slots.size() * 3)
        Grow();
    // Added after Grow, which places every entry it finds; added before, this one would land in
    // two slots.
    Entry& entry = m_entries.emplace_back();
    entry.hash = hash;
    Append(entry, key, text);
    Place(hash, m_entries.size() - 1);
    m_next = m_entries.size();
}

// Does not look for the key: the caller makes sure that it is absent and that a slot is free.
void FlatStringTable::Place(uint32_t hash, size_t entry)
{
    size_t const mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at] != 0)
        at = (at + 1) & mask;
    // The plus one keeps a used slot from being 0: entry 0 with hash 0 is stored as 1. Entry
    // numbers must fit the low 32 bits.
    m_slots[at] = (uint64_t { hash } << 32) | (entry + 1);
}

void FlatStringTable::Store(Entry& entry, std::string_view text)
{
    if (text.size() <= entry.textCapacity) {
        // The text may be a view into this buffer (its own or another
        // entry's): memmove copes with the overlap.
        if (!text.empty())
            std::memmove(m_buffer.data() + entry.offset + entry.keyLength, text.data(), text.size());
        entry.textLength = text.size();
        return;
    }
    // Counted before Append overwrites the lengths of the old place.
    m_abandoned += entry.keyLength + entry.textCapacity;
    Append(entry, KeyOf(entry), text);
    // Past the floor, 70,000 abandoned bytes compact a buffer of 130,000 but not one of 150,000.
    if (m_abandoned >= kCompactionFloor && m_abandoned * 2 > m_buffer.size())
        Compact();
}

void FlatStringTable::Append(Entry& entry, std::string_view key, std::string_view text)
{
    // std::less orders pointers into unrelated storage too, which the plain operator does not
    // promise.
    auto const inBuffer = [this](std::string_view part) {
        std::less<char const*> const before;
        return !part.empty() && !before(part.data(), m_buffer.data())
            && before(part.data(), m_buffer.data() + m_buffer.size());
    };
    entry.offset = m_buffer.size();
    entry.keyLength = key.size();
    entry.textLength = text.size();
    entry.textCapacity = text.size();
    if (inBuffer(key) || inBuffer(text)) {
        // Growing the buffer would move what the views show.
        std::string both;
        both.reserve(key.size() + text.size());
        both.append(key).append(text);
        m_buffer.append(both);
        return;
    }
    m_buffer.append(key);
    m_buffer.append(text);
}

// Starting from 16 slots, the 13th entry brings the table here, as 13 * 4 exceeds 16 * 3, and it
// goes to 32. Every position depends on the mask, so all entries are placed anew from their stored
// hashes.
void FlatStringTable::Grow()
{
    m_slots.assign(m_slots.empty() ? kFirstSlotCount : m_slots.size() * 2, 0);
    for (size_t entry = 0; entry < m_entries.size(); ++entry)
        Place(m_entries[entry].hash, entry);
}

void FlatStringTable::Compact()
{
    std::string buffer;
    buffer.reserve(m_buffer.size() - m_abandoned);
    for (Entry& entry : m_entries) {
        size_t const offset = buffer.size();
        buffer.append(KeyOf(entry));
        buffer.append(TextOf(entry));
        // Set only after both appends, since KeyOf and TextOf still read the old buffer through
        // the old offset.
        entry.offset = offset;
        entry.textCapacity = entry.textLength;
    }
    m_buffer = std::move(buffer);
    m_abandoned = 0;
}

void FlatStringTable::Clear()
{
    m_slots.clear();
    m_entries.clear();
    m_buffer.clear();
    m_abandoned = 0;
    m_next = 0;
}

} // namespace ResourceStrings
