#pragma once

#include "groundwork/kcbl/kcbl.h"

#include <cstdint>
#include <span>
#include <vector>

// Where a chunk of a document holds the first item of each word of a fixed
// vocabulary, for readers that ask one chunk for many keywords, most of them
// absent: one pass over the chunk answers them all. Find leaves what
// CKCBL::FirstItem followed by CKCBL::FindItem leaves (the first match in the
// chunk current, or, on a miss, the first item), so the first of duplicate
// keywords still wins.
//
// The index belongs to the chunk whose first item it last saw and is built
// again when asked about another chunk. It holds item pointers: Reset it
// before the document is edited or freed, and after reading is done.
class KcblChunkIndex {
public:
    // The words an index answers for, asked for by their place in the list;
    // made once and shared by the indexes (it does not change).
    class Vocabulary {
    public:
        // The words must outlive the vocabulary.
        explicit Vocabulary(std::span<char const* const> words);

        [[nodiscard]] size_t Size() const { return m_words.size(); }
        [[nodiscard]] char const* Word(size_t word) const { return m_words[word]; }
        // The word the text equals (ASCII case ignored), or Size().
        [[nodiscard]] size_t WordOf(char const* text) const;

    private:
        std::span<char const* const> m_words;
        // Open addressing by a key that packs a text's length and its first
        // and last letters in lower case (equal texts have equal keys): each
        // slot 0 or a word plus one.
        std::vector<uint16_t> m_slots;
        std::vector<uint32_t> m_keys; // per word
        // Per word, its text in lower case, padded with NULs to whole
        // 8-byte blocks, from m_offsets[word] on.
        std::vector<uint64_t> m_lowered;
        std::vector<uint32_t> m_offsets;
    };

    // The vocabulary must outlive the index.
    explicit KcblChunkIndex(Vocabulary const& words);

    // FirstItem, then FindItem(words[word]). Inline while the chunk stays
    // the same: readers ask it a dozen words in a row.
    bool Find(CKCBL& document, size_t word)
    {
        if (document.GetRestartMode() != 0 && document.FirstItem() && document.GetCurKeyword() == m_first)
            return Seek(document, OrdinalOf(m_items[word]));
        return FindElsewhere(document, word, false);
    }
    // FirstItem, then FindItem("{", words[word]): the sub-chunk of that name.
    bool FindChunk(CKCBL& document, size_t word)
    {
        if (document.GetRestartMode() != 0 && document.FirstItem() && document.GetCurKeyword() == m_first)
            return Seek(document, OrdinalOf(m_chunks[word]));
        return FindElsewhere(document, word, true);
    }
    // Whether a keyword of the current chunk begins with the ASCII letter,
    // either case; the cursor is left on the chunk's first item.
    bool AnyKeywordStartsWith(CKCBL& document, char letter)
    {
        uint32_t const bit = static_cast<uint32_t>((letter | 0x20) - 'a');
        if (bit >= 26)
            return false;
        if (!(document.FirstItem() && document.GetCurKeyword() == m_first) && !Prepare(document))
            return false;
        return (m_letters >> bit & 1) != 0;
    }
    void Reset();

private:
    static constexpr int32_t kAbsent = -1;

    // FirstItem, and the index built for the chunk when it is another one;
    // false for a chunk without items.
    bool Prepare(CKCBL& document);
    // Find and FindChunk in another chunk, or without restart mode.
    bool FindElsewhere(CKCBL& document, size_t word, bool chunk);
    // Moves from the first item to the item at `ordinal`; false for kAbsent.
    static bool Seek(CKCBL& document, int32_t ordinal)
    {
        if (ordinal == kAbsent)
            return false;
        for (int32_t step = 0; step < ordinal; ++step)
            document.NextItem(0);
        return true;
    }

    Vocabulary const& m_words;
    TKCBLKeyword const* m_first { nullptr };
    // Per word: the place in the chunk of its first item, and of its first
    // "{" item naming it.
    // An entry counts only while it carries the index's current stamp, so
    // that indexing another chunk need not clear them.
    struct Place {
        uint32_t stamp { 0 };
        int32_t ordinal { 0 };
    };
    [[nodiscard]] int32_t OrdinalOf(Place const& place) const
    {
        return place.stamp == m_stamp ? place.ordinal : kAbsent;
    }
    std::vector<Place> m_items;
    std::vector<Place> m_chunks;
    uint32_t m_stamp { 1 };
    // Bit n: a keyword begins with the letter 'a' + n, either case.
    uint32_t m_letters { 0 };
};
