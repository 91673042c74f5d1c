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
        SortRuns(byKey);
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
    // A stable merge sort that starts from the ascending runs already there:
    // files mostly number their items in order, or in a few interleaved
    // orders when a table is spread over several included files, so one pass
    // finds the entries sorted or a merge pass or two sorts them. Equal keys
    // keep their order, as the merge takes from the earlier run first.
    template<typename ByKey> void SortRuns(ByKey byKey)
    {
        std::vector<size_t> bounds { 0 };
        for (size_t i = 1; i < m_entries.size(); ++i)
            if (byKey(m_entries[i], m_entries[i - 1]))
                bounds.push_back(i);
        if (bounds.size() == 1)
            return;
        bounds.push_back(m_entries.size());
        std::vector<Entry> other(m_entries.size());
        std::vector<size_t> merged;
        while (bounds.size() > 2) {
            merged.assign(1, 0);
            for (size_t run = 0; run + 1 < bounds.size(); run += 2) {
                size_t const begin = bounds[run];
                size_t const middle = bounds[run + 1];
                size_t const end = run + 2 < bounds.size() ? bounds[run + 2] : middle;
                std::merge(m_entries.begin() + begin, m_entries.begin() + middle, m_entries.begin() + middle,
                    m_entries.begin() + end, other.begin() + begin, byKey);
                merged.push_back(end);
            }
            m_entries.swap(other);
            bounds.swap(merged);
        }
    }

    std::vector<Entry> m_entries;
};
