#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ResourceStrings {

// Texts by exact key, for tables of tens of thousands of entries set at once:
// an open-addressing index of small slots over the entries, which are kept in
// the order they were added, with every key and its text stored end to end
// in one buffer in that order too. A look-up touches one slot, one entry and
// one place in the buffer; a file read again in the same order walks entries
// and buffer front to back, and the table costs a handful of allocations
// instead of one or two per entry. Setting keys in the order they were first
// added (a file read again) compares each with the entry after the last one
// set before probing, so that the slots are not touched at all. A text that
// grows moves to the end of the buffer; the buffer is compacted once more
// than half of it is left behind.
// Any key is allowed, the empty one too; entries are never removed one by
// one. ForEach visits entries in the order they were added.
class FlatStringTable {
public:
    // The text of the key, or false when the key is absent. The view stays
    // valid until the table next changes.
    [[nodiscard]] bool Find(std::string_view key, std::string_view& text) const;
    [[nodiscard]] bool Contains(std::string_view key) const { return FindEntry(key, Hash(key)) != kNone; }
    // Adds the key or replaces its text.
    void Set(std::string_view key, std::string_view text);
    // Replaces the text of a key already present; false (and nothing added)
    // when it is absent.
    bool Replace(std::string_view key, std::string_view text);

    [[nodiscard]] size_t Size() const { return m_entries.size(); }
    [[nodiscard]] bool IsEmpty() const { return m_entries.empty(); }
    void Clear();

    // Calls visit(key, text) for every entry; the table must not change meanwhile.
    template<typename Visit> void ForEach(Visit&& visit) const
    {
        for (Entry const& entry : m_entries)
            visit(KeyOf(entry), TextOf(entry));
    }

private:
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();

    // The key's bytes start at offset in the buffer; its text follows them,
    // with room for textCapacity bytes.
    struct Entry {
        uint64_t offset { 0 };
        uint64_t keyLength { 0 };
        uint64_t textLength { 0 };
        uint64_t textCapacity { 0 };
        uint32_t hash { 0 };
    };

    static uint32_t Hash(std::string_view key);
    // The entry of the key, or kNone.
    [[nodiscard]] size_t FindEntry(std::string_view key, uint32_t hash) const;
    // FindEntry that tries the entry after the last one set first.
    [[nodiscard]] size_t FindNextEntry(std::string_view key, uint32_t hash) const;
    [[nodiscard]] std::string_view KeyOf(Entry const& entry) const
    {
        return std::string_view(m_buffer.data() + entry.offset, entry.keyLength);
    }
    [[nodiscard]] std::string_view TextOf(Entry const& entry) const
    {
        return std::string_view(m_buffer.data() + entry.offset + entry.keyLength, entry.textLength);
    }
    void Store(Entry& entry, std::string_view text);
    void Append(Entry& entry, std::string_view key, std::string_view text);
    void Place(uint32_t hash, size_t entry);
    void Grow();
    void Compact();

    // Each slot is 0 when empty, else the key's hash in the high half and
    // its entry number plus one in the low half: probes compare hashes
    // without touching entries.
    std::vector<uint64_t> m_slots; // empty, or a power of two in size
    std::vector<Entry> m_entries;
    std::string m_buffer;
    size_t m_abandoned { 0 }; // bytes of the buffer no slot refers to any more
    size_t m_next { 0 }; // the entry after the last one Set or Replace found or added
};

} // namespace ResourceStrings
