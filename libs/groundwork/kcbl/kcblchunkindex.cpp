#include "groundwork/kcbl/kcblchunkindex.h"

#include "groundwork/kcbl/kcblnumber.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Lower(char c) { return static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

uint32_t KeyOf(char const* text, size_t length)
{
    if (length == 0)
        return 0;
    return Lower(text[0]) | Lower(text[length - 1]) << 8 | static_cast<uint32_t>(std::min<size_t>(length, 0xffff))
        << 16;
}

uint32_t SlotOf(uint32_t key, size_t mask) { return static_cast<uint32_t>((key * 0x9E3779B1u) >> 16) & mask; }

// The eight bytes with A-Z turned to a-z, all others as they are.
uint64_t LowerBlock(uint64_t block)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    uint64_t const low7 = block & ~highs;
    uint64_t const fromA = low7 + (0x80 - 'A') * ones; // high bit: at least 'A'
    uint64_t const pastZ = low7 + (0x80 - 'Z' - 1) * ones; // high bit: past 'Z'
    uint64_t const upper = (fromA ^ pastZ) & ~block & highs;
    return block | upper >> 2;
}

uint64_t Load64(char const* at)
{
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

uint64_t Load32(char const* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Every byte of a text shorter than 8 bytes, some twice, in one word: two
// overlapping 4-byte loads, or the first, middle and last bytes.
uint64_t ShortSample(char const* text, size_t length)
{
    if (length >= 4)
        return Load32(text) | Load32(text + length - 4) << 32;
    auto const byte = [text](size_t at) { return uint64_t { static_cast<uint8_t>(text[at]) }; };
    return length == 0 ? 0 : byte(0) | byte(length / 2) << 8 | byte(length - 1) << 16;
}

// The blocks Same compares for a text of `length` bytes, in lower case: the
// whole 8-byte blocks but the last, then the last eight bytes (overlapping
// the block before), or the short sample. Equal lengths give the same shape.
template<typename Out> void Blocks(char const* text, size_t length, Out&& out)
{
    if (length < 8) {
        out(LowerBlock(ShortSample(text, length)));
        return;
    }
    for (size_t at = 0; at + 8 < length; at += 8)
        out(LowerBlock(Load64(text + at)));
    out(LowerBlock(Load64(text + length - 8)));
}

} // namespace

KcblChunkIndex::Vocabulary::Vocabulary(std::span<char const* const> words)
    : m_words(words)
{
    size_t slots = 16;
    while (slots < words.size() * 4)
        slots *= 2;
    m_slots.assign(slots, 0);
    for (size_t word = 0; word < words.size(); ++word) {
        size_t const length = std::strlen(words[word]);
        uint32_t const key = KeyOf(words[word], length);
        m_keys.push_back(key);
        uint32_t at = SlotOf(key, slots - 1);
        while (m_slots[at] != 0)
            at = (at + 1) & (slots - 1);
        m_slots[at] = static_cast<uint16_t>(word + 1);
        m_offsets.push_back(static_cast<uint32_t>(m_lowered.size()));
        Blocks(words[word], length, [this](uint64_t block) { m_lowered.push_back(block); });
    }
}

size_t KcblChunkIndex::Vocabulary::WordOf(char const* text) const
{
    size_t const length = std::strlen(text);
    uint32_t const key = KeyOf(text, length);
    size_t const mask = m_slots.size() - 1;
    for (uint32_t at = SlotOf(key, mask); m_slots[at] != 0; at = (at + 1) & mask) {
        size_t const word = m_slots[at] - 1u;
        if (m_keys[word] != key)
            continue;
        // Same length, so the same shape of blocks.
        uint64_t const* lowered = &m_lowered[m_offsets[word]];
        bool same = true;
        Blocks(text, length, [&same, &lowered](uint64_t block) { same = same && block == *lowered++; });
        if (same)
            return word;
    }
    return m_words.size();
}

KcblChunkIndex::KcblChunkIndex(Vocabulary const& words)
    : m_words(words)
    , m_items(words.Size())
    , m_chunks(words.Size())
{
}

void KcblChunkIndex::Reset()
{
    m_first = nullptr;
    m_letters = 0;
    if (++m_stamp == 0) {
        // Once in four billion indexings: no stale stamp may match again.
        std::fill(m_items.begin(), m_items.end(), Place {});
        std::fill(m_chunks.begin(), m_chunks.end(), Place {});
        m_stamp = 1;
    }
}

bool KcblChunkIndex::Prepare(CKCBL& document)
{
    if (!document.FirstItem())
        return false;
    TKCBLKeyword const* const first = document.GetCurKeyword();
    if (first == m_first)
        return true;
    Reset();
    size_t const none = m_words.Size();
    int32_t ordinal = 0;
    do {
        TKCBLKeyword const* item = document.GetCurKeyword();
        uint32_t const letter = Lower(item->keyword[0]) - 'a';
        if (letter < 26)
            m_letters |= 1u << letter;
        if (item->keyword[0] == '{' && item->keyword[1] == '\0') {
            if (item->numValues > 0 && item->GetKind(0) != TKCBLKeyword::KindArray)
                if (size_t const word = m_words.WordOf(item->values[0]); word != none && m_chunks[word].stamp != m_stamp)
                    m_chunks[word] = { m_stamp, ordinal };
        } else if (size_t const word = m_words.WordOf(item->keyword); word != none && m_items[word].stamp != m_stamp) {
            m_items[word] = { m_stamp, ordinal };
        }
        ++ordinal;
    } while (document.NextItem(0));
    document.FirstItem();
    m_first = first;
    return true;
}

bool KcblChunkIndex::FindElsewhere(CKCBL& document, size_t word, bool chunk)
{
    // Without restart a miss leaves no current item, which only the scan itself gives.
    if (document.GetRestartMode() == 0) {
        document.FirstItem();
        return (chunk ? document.FindItem("{", m_words.Word(word)) : document.FindItem(m_words.Word(word))) != 0;
    }
    return Prepare(document) && Seek(document, OrdinalOf(chunk ? m_chunks[word] : m_items[word]));
}
