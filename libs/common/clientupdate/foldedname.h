#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// Names of the module list are looked up without regard to (ASCII) case, as
// xStricmp compares them.
[[nodiscard]] inline char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The name with ASCII letters lower-cased, every other byte kept.
[[nodiscard]] inline std::string FoldName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = FoldChar(c);
    return folded;
}

struct FoldHash {
    [[nodiscard]] size_t operator()(std::string_view name) const noexcept
    {
        uint64_t hash = 1469598103934665603ull;
        for (char c : name) {
            hash ^= static_cast<unsigned char>(FoldChar(c));
            hash *= 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};

struct FoldEqual {
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (FoldChar(a[i]) != FoldChar(b[i]))
                return false;
        return true;
    }
};

// Short-lived indexes (inside one call) keyed by views into names that stay
// unchanged while they are used.
template<typename T> using FoldedMap = std::unordered_map<std::string_view, T, FoldHash, FoldEqual>;
using FoldedSet = std::unordered_set<std::string_view, FoldHash, FoldEqual>;

// Where an entry is filed in a FoldedIndex: the hash of its name then.
struct FiledUnder {
    size_t hash { 0 };
    bool filed { false };
};

// The entries of a module list by name, without regard to case. The index
// keeps the hash of each name and the entry, and the entry keeps the hash it
// is filed under (`Filed`). A look-up compares the entry's own name as it is
// now, so no key is copied and none can dangle when a name is changed behind
// the index's back: the entry is then found under neither name until it is
// filed again, and it still leaves the index exactly. `NameOf` gives an
// entry's name.
template<typename T, char const* (*NameOf)(T const&), FiledUnder T::*Filed> class FoldedIndex {
public:
    [[nodiscard]] T* Find(std::string_view name) const
    {
        auto [at, last] = m_entries.equal_range(FoldHash {}(name));
        for (; at != last; ++at)
            if (FoldEqual {}(NameOf(*at->second), name))
                return at->second;
        return nullptr;
    }
    [[nodiscard]] bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    // Files the entry under its name, unless another entry holds the name.
    bool Insert(T* entry)
    {
        std::string_view const name = NameOf(*entry);
        if (Contains(name))
            return false;
        Erase(entry);
        size_t const hash = FoldHash {}(name);
        m_entries.emplace(hash, entry);
        entry->*Filed = { hash, true };
        return true;
    }
    void Erase(T* entry)
    {
        FiledUnder& filed = entry->*Filed;
        if (!filed.filed)
            return;
        auto [at, last] = m_entries.equal_range(filed.hash);
        for (; at != last; ++at)
            if (at->second == entry) {
                m_entries.erase(at);
                filed.filed = false;
                return;
            }
    }
    void Clear() { m_entries.clear(); }
    template<typename Visit> void ForEach(Visit&& visit) const
    {
        for (auto const& [hash, entry] : m_entries)
            visit(*entry);
    }

private:
    struct SameHash {
        [[nodiscard]] size_t operator()(size_t hash) const noexcept { return hash; }
    };
    std::unordered_multimap<size_t, T*, SameHash> m_entries;
};
