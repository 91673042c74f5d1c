#include "groundwork/archive/searchtable.h"

#include "platform/system/securerandom.h"

#include <algorithm>
#include <bit>
#include <chrono>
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

struct SipKey {
    uint64_t k0;
    uint64_t k1;
};

SipKey NewSipKey()
{
    SipKey key { 0x736F6D6570736575ull, 0x646F72616E646F6Dull };
    // Without the system's generator the table still works, only without the
    // protection; the clock's bits are better than a constant then.
    if (!platform::FillSecureRandom(&key, sizeof key))
        key.k0 ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return key;
}

class SipState {
public:
    explicit SipState(SipKey const& key)
        : m_v0(key.k0 ^ 0x736F6D6570736575ull)
        , m_v1(key.k1 ^ 0x646F72616E646F6Dull)
        , m_v2(key.k0 ^ 0x6C7967656E657261ull)
        , m_v3(key.k1 ^ 0x7465646279746573ull)
    {
    }
    void Add(uint64_t word)
    {
        m_v3 ^= word;
        Round();
        m_v0 ^= word;
    }
    uint64_t Finish()
    {
        m_v2 ^= 0xFF;
        Round();
        Round();
        Round();
        return m_v0 ^ m_v1 ^ m_v2 ^ m_v3;
    }

private:
    void Round()
    {
        m_v0 += m_v1;
        m_v1 = std::rotl(m_v1, 13) ^ m_v0;
        m_v0 = std::rotl(m_v0, 32);
        m_v2 += m_v3;
        m_v3 = std::rotl(m_v3, 16) ^ m_v2;
        m_v0 += m_v3;
        m_v3 = std::rotl(m_v3, 21) ^ m_v0;
        m_v2 += m_v1;
        m_v1 = std::rotl(m_v1, 17) ^ m_v2;
        m_v2 = std::rotl(m_v2, 32);
    }

    uint64_t m_v0;
    uint64_t m_v1;
    uint64_t m_v2;
    uint64_t m_v3;
};

} // namespace

size_t ArchiveSearchTable::NoCaseHash::operator()(std::string_view text) const noexcept
{
    // SipHash-1-3 of the case-folded name under a key drawn once per process:
    // names that all land in one bucket cannot be built ahead of time, so an
    // archive cannot make its own indexing quadratic.
    static SipKey const key = NewSipKey();
    SipState state(key);
    size_t const whole = text.size() & ~size_t { 7 };
    for (size_t at = 0; at < whole; at += 8)
        state.Add(FoldWord(Word(text, at)));
    uint64_t const last = whole < text.size() ? FoldWord(Word(text, whole)) : 0;
    state.Add(last | static_cast<uint64_t>(text.size()) << 56);
    return static_cast<size_t>(state.Finish());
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
