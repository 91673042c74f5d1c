#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Where one entry of an archive lies and how it is stored.
struct ArchiveEntry {
    uint32_t storedSize { 0 };
    uint32_t size { 0 };
    uint8_t type { 0 };
    uint16_t nameLength { 0 };
    // The archive position of the entry's data (right after its name).
    uint32_t offset { 0 };
};

// The entries of an archive by name, found without regard to ASCII case in
// constant time on average. Of several names that are equal without regard to
// case, the one first in case-sensitive (byte) order answers, and of a name
// added twice the first addition: the answers an ordered table walked from
// its start would give.
class ArchiveSearchTable {
public:
    void Insert(std::string_view name, ArchiveEntry const& entry);
    // The entry for `name`; null when none matches. Valid until the table
    // changes.
    [[nodiscard]] ArchiveEntry const* Find(std::string_view name) const;
    // The name under which Find(name) answers; null when none matches.
    [[nodiscard]] std::string const* FindName(std::string_view name) const;

    void Reserve(size_t count) { m_entries.reserve(count); }
    void Clear() { m_entries.clear(); }
    void Swap(ArchiveSearchTable& other) noexcept { m_entries.swap(other.m_entries); }
    [[nodiscard]] bool Empty() const { return m_entries.empty(); }
    [[nodiscard]] size_t Size() const { return m_entries.size(); }

    // Case-blind and keyed with a value drawn once per process, so that no
    // set of names can be built that shares one bucket.
    struct NoCaseHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept;
    };

private:
    struct NoCaseEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

    std::unordered_map<std::string, ArchiveEntry, NoCaseHash, NoCaseEqual> m_entries;
};
