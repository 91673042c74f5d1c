#include "groundwork/archive/searchtable.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Lower-cases the ASCII capitals among eight bytes at once; other bytes,
// those above 0x7F included, stay as they are.
constexpr uint64_t FoldWord(uint64_t word)
{
    uint64_t const low = word & ~kHighBits;
    uint64_t const atLeastA = low + 0x3F3F3F3F3F3F3F3Full; // 'A' + 0x3F sets the high bit
    uint64_t const aboveZ = low + 0x2525252525252525ull; // 'Z' + 1 + 0x25 sets it
    uint64_t const capitals = atLeastA & ~aboveZ & ~word & kHighBits;
    return word | (capitals >> 2);
}
static_assert(FoldWord(0x415A405B617A80C1ull) == 0x617A405B617A80C1ull);

// The next up to eight bytes of `text` from `at`, zero-filled.
uint64_t Word(std::string_view text, size_t at)
{
    uint64_t word = 0;
    size_t const count = std::min<size_t>(8, text.size() - at);
    std::memcpy(&word, text.data() + at, count);
    return word;
}

} // namespace

size_t ArchiveSearchTable::NoCaseHash::operator()(std::string_view text) const noexcept
{
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    for (size_t at = 0; at < text.size(); at += 8) {
        hash ^= FoldWord(Word(text, at));
        hash *= 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    return static_cast<size_t>(hash);
}

bool ArchiveSearchTable::NoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t at = 0; at < a.size(); at += 8) {
        uint64_t const x = Word(a, at);
        uint64_t const y = Word(b, at);
        if (x != y && FoldWord(x) != FoldWord(y))
            return false;
    }
    return true;
}

void ArchiveSearchTable::Insert(std::string_view name, ArchiveEntry const& entry)
{
    auto const found = m_entries.find(name);
    if (found == m_entries.end()) {
        m_entries.emplace(std::string(name), entry);
        return;
    }
    // Same order as std::string's operator<: an exact duplicate keeps the first.
    if (name.compare(found->first) >= 0)
        return;
    auto node = m_entries.extract(found);
    node.key() = std::string(name);
    node.mapped() = entry;
    m_entries.insert(std::move(node));
}

ArchiveEntry const* ArchiveSearchTable::Find(std::string_view name) const
{
    auto const found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : &found->second;
}

std::string const* ArchiveSearchTable::FindName(std::string_view name) const
{
    auto const found = m_entries.find(name);
    return found == m_entries.end() ? nullptr : &found->first;
}
