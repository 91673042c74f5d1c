#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

namespace folded_detail {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes of a name, and the last up to eight padded with zeros.
[[nodiscard]] inline uint64_t LoadWord(char const* at)
{
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}
[[nodiscard]] inline uint64_t LoadTail(char const* at, size_t size)
{
    uint64_t word = 0;
    std::memcpy(&word, at, size);
    return word;
}

// FoldChar on eight bytes at once: a byte below 0x80 whose low seven bits lie
// in 'A'..'Z' gains 0x20. The additions stay inside their bytes.
[[nodiscard]] inline uint64_t FoldWord(uint64_t word)
{
    uint64_t const low = word & ~kHighBits;
    uint64_t const atLeastA = low + kOnes * (0x80 - 'A');
    uint64_t const aboveZ = low + kOnes * (0x80 - 'Z' - 1);
    uint64_t const capitals = atLeastA & ~aboveZ & ~word & kHighBits;
    return word | (capitals >> 2);
}

} // namespace folded_detail

// A hash of the name that ignores ASCII case, eight bytes per step: list
// names are long paths, and each is hashed at least once per read.
struct FoldHash {
    [[nodiscard]] size_t operator()(std::string_view name) const noexcept
    {
        using namespace folded_detail;
        constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
        uint64_t hash = 0x243F6A8885A308D3ull ^ name.size();
        size_t at = 0;
        for (; at + 8 <= name.size(); at += 8)
            hash = Mix(hash ^ FoldWord(LoadWord(name.data() + at)), kMultiplier);
        if (at < name.size())
            hash = Mix(hash ^ FoldWord(LoadTail(name.data() + at, name.size() - at)), kMultiplier);
        return static_cast<size_t>(hash ^ (hash >> 32));
    }

private:
    [[nodiscard]] static uint64_t Mix(uint64_t value, uint64_t multiplier)
    {
        value *= multiplier;
        return value ^ (value >> 29);
    }
};

struct FoldEqual {
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        using namespace folded_detail;
        if (a.size() != b.size())
            return false;
        size_t at = 0;
        for (; at + 8 <= a.size(); at += 8)
            if (FoldWord(LoadWord(a.data() + at)) != FoldWord(LoadWord(b.data() + at)))
                return false;
        return at == a.size()
            || FoldWord(LoadTail(a.data() + at, a.size() - at)) == FoldWord(LoadTail(b.data() + at, b.size() - at));
    }
};

// Short-lived indexes (inside one call) keyed by views into names that stay
// unchanged while they are used.
template<typename T> using FoldedMap = std::unordered_map<std::string_view, T, FoldHash, FoldEqual>;

// A set of such names in one array (open addressing, linear probing): the
// validation of a large list fills and asks one per file.
class FoldedNameSet {
public:
    // Room for `count` names without growing.
    void Reserve(size_t count)
    {
        size_t size = 8;
        while (size * 3 < count * 4 + 4)
            size *= 2;
        if (size > m_slots.size())
            Rebuild(size);
    }
    void Insert(std::string_view name)
    {
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Rebuild(m_slots.empty() ? 8 : m_slots.size() * 2);
        size_t const hash = FoldHash {}(name);
        size_t at = hash & Mask();
        for (; m_slots[at].data; at = (at + 1) & Mask())
            if (m_slots[at].hash == hash && FoldEqual {}(m_slots[at].Name(), name))
                return;
        m_slots[at] = { hash, name.data() ? name.data() : "", name.size() };
        ++m_count;
    }
    [[nodiscard]] bool Contains(std::string_view name) const
    {
        if (m_count == 0)
            return false;
        size_t const hash = FoldHash {}(name);
        for (size_t at = hash & Mask(); m_slots[at].data; at = (at + 1) & Mask())
            if (m_slots[at].hash == hash && FoldEqual {}(m_slots[at].Name(), name))
                return true;
        return false;
    }

private:
    struct Slot {
        size_t hash { 0 };
        char const* data { nullptr };
        size_t size { 0 };
        [[nodiscard]] std::string_view Name() const { return { data, size }; }
    };

    [[nodiscard]] size_t Mask() const { return m_slots.size() - 1; }

    void Rebuild(size_t size)
    {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        for (Slot const& slot : old)
            if (slot.data) {
                size_t at = slot.hash & Mask();
                while (m_slots[at].data)
                    at = (at + 1) & Mask();
                m_slots[at] = slot;
            }
    }

    std::vector<Slot> m_slots;
    size_t m_count { 0 };
};

// Where an entry is filed in a FoldedIndex: the low half of its name's hash
// then, which picks its home slot (no table has 2^32 slots) and which a probe
// compares before the name. Eight bytes, as every file of a large list
// carries two.
struct FiledUnder {
    uint32_t hash { 0 };
    bool filed { false };
};

// The entries of a module list by name, without regard to case. A slot holds
// only the entry, which keeps the hash it is filed under (`Filed`): a table
// of a large list's modules is half the size it would be with the hash beside
// each slot, and a probe reads the hash from the entry whose name it would
// compare next anyway. A look-up compares the entry's own name as it is now,
// so no key is copied and none can dangle when a name is changed behind the
// index's back: the entry is then found under neither name until it is filed
// again, and it still leaves the index exactly. `NameOf` gives an entry's
// name, or null while it has none (found under no name then).
//
// The slots sit in one array (open addressing, linear probing, removal by
// shifting the probe run back), so filing an entry allocates nothing but the
// array's occasional growth, and a miss costs no walk through the entries.
template<typename T, char const* (*NameOf)(T const&), FiledUnder T::*Filed> class FoldedIndex {
public:
    [[nodiscard]] T* Find(std::string_view name) const { return Find(name, FoldHash {}(name)); }
    // `hash` is FoldHash of `name`, for callers that need it more than once.
    [[nodiscard]] T* Find(std::string_view name, size_t hash) const
    {
        if (m_count == 0)
            return nullptr;
        auto const filedHash = static_cast<uint32_t>(hash);
        for (size_t at = filedHash & Mask();; at = (at + 1) & Mask()) {
            T* const entry = m_slots[at];
            if (!entry)
                return nullptr;
            if ((entry->*Filed).hash == filedHash && Named(*entry, name))
                return entry;
        }
    }
    [[nodiscard]] bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    [[nodiscard]] bool Contains(std::string_view name, size_t hash) const { return Find(name, hash) != nullptr; }
    // Files the entry under its name, unless another entry holds the name.
    bool Insert(T* entry)
    {
        char const* const name = NameOf(*entry);
        return name && Insert(entry, FoldHash {}(name));
    }
    // `hash` is FoldHash of the entry's name.
    bool Insert(T* entry, size_t hash)
    {
        Erase(entry);
        char const* const own = NameOf(*entry);
        if (!own)
            return false;
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            Grow();
        std::string_view const name = own;
        auto const filedHash = static_cast<uint32_t>(hash);
        size_t at = filedHash & Mask();
        for (; m_slots[at]; at = (at + 1) & Mask())
            if ((m_slots[at]->*Filed).hash == filedHash && Named(*m_slots[at], name))
                return false;
        m_slots[at] = entry;
        ++m_count;
        entry->*Filed = { filedHash, true };
        return true;
    }
    void Erase(T* entry)
    {
        FiledUnder& filed = entry->*Filed;
        if (!filed.filed)
            return;
        filed.filed = false;
        if (m_slots.empty())
            return;
        for (size_t at = filed.hash & Mask(); m_slots[at]; at = (at + 1) & Mask())
            if (m_slots[at] == entry) {
                Vacate(at);
                --m_count;
                return;
            }
    }
    void Clear()
    {
        m_slots.clear();
        m_count = 0;
    }
    // Room for `count` entries in all without growing.
    void Reserve(size_t count)
    {
        size_t size = m_slots.empty() ? 8 : m_slots.size();
        while (size * 3 < count * 4)
            size *= 2;
        if (size > m_slots.size())
            Rehash(size);
    }
    template<typename Visit> void ForEach(Visit&& visit) const
    {
        for (T* entry : m_slots)
            if (entry)
                visit(*entry);
    }

private:
    [[nodiscard]] size_t Mask() const { return m_slots.size() - 1; }
    [[nodiscard]] size_t Home(T const* entry) const { return (entry->*Filed).hash & Mask(); }

    [[nodiscard]] static bool Named(T const& entry, std::string_view name)
    {
        char const* const own = NameOf(entry);
        return own && FoldEqual {}(own, name);
    }

    void Place(T* entry)
    {
        size_t at = Home(entry);
        while (m_slots[at])
            at = (at + 1) & Mask();
        m_slots[at] = entry;
    }

    void Grow() { Rehash(m_slots.empty() ? 8 : m_slots.size() * 2); }

    void Rehash(size_t size)
    {
        std::vector<T*> old(size);
        old.swap(m_slots);
        for (T* entry : old)
            if (entry)
                Place(entry);
    }

    // Empties the slot and moves later members of the probe run back, so
    // that every entry stays reachable from its home slot without markers.
    void Vacate(size_t hole)
    {
        for (size_t at = (hole + 1) & Mask(); m_slots[at]; at = (at + 1) & Mask()) {
            size_t const home = Home(m_slots[at]);
            // The entry may fill the hole when its home does not lie
            // (cyclically) after the hole and up to its own slot.
            bool const homeAfterHole = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
            if (!homeAfterHole) {
                m_slots[hole] = m_slots[at];
                hole = at;
            }
        }
        m_slots[hole] = nullptr;
    }

    std::vector<T*> m_slots;
    size_t m_count { 0 };
};
