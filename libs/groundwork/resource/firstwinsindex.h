#pragma once

#include <algorithm>
#include <vector>

// A lookup table filled in file order in which the first entry of a key wins:
// entries are appended, then Seal sorts them once (stable, so the first of
// equal keys stays first) and drops the later duplicates. Cheaper than a node
// per entry for the large define, string and value tables of resource files.
template<typename Key, typename Value> class FirstWinsIndex {
public:
    struct Entry {
        Key key;
        Value value;
    };

    void Add(Key const& key, Value const& value) { m_entries.push_back({ key, value }); }
    // `less` orders keys; the same order must be given to Find.
    template<typename Less> void Seal(Less less)
    {
        auto const byKey = [&less](Entry const& a, Entry const& b) { return less(a.key, b.key); };
        // Files mostly number their items in ascending order: one pass then
        // saves the sort and its buffer.
        if (!std::is_sorted(m_entries.begin(), m_entries.end(), byKey))
            std::stable_sort(m_entries.begin(), m_entries.end(), byKey);
        auto const end = std::unique(m_entries.begin(), m_entries.end(),
            [&less](Entry const& a, Entry const& b) { return !less(a.key, b.key) && !less(b.key, a.key); });
        m_entries.erase(end, m_entries.end());
    }
    void Seal()
    {
        Seal([](Key const& a, Key const& b) { return a < b; });
    }
    // The entry of a sealed index, or null. `less` compares a Key with a
    // probe in either order.
    template<typename Probe, typename Less> [[nodiscard]] Value const* Find(Probe const& probe, Less less) const
    {
        auto const found = std::lower_bound(m_entries.begin(), m_entries.end(), probe,
            [&less](Entry const& entry, Probe const& wanted) { return less(entry.key, wanted); });
        if (found == m_entries.end() || less(probe, found->key))
            return nullptr;
        return &found->value;
    }
    [[nodiscard]] Value const* Find(Key const& key) const
    {
        return Find(key, [](auto const& a, auto const& b) { return a < b; });
    }
    // Room for `count` more entries.
    void Reserve(size_t count) { m_entries.reserve(m_entries.size() + count); }
    void Clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
};
