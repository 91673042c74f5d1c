#pragma once

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/kcbl/kcblbarebytes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

// Collects the text block of one item (keyword, then per value its kind byte,
// text and NUL) and the start of each value, then makes the item in one block.
class CKCBL::ItemBuilder {
public:
    ItemBuilder(std::vector<char>& store, std::vector<uint32_t>& starts)
        : m_store(store)
        , m_starts(starts)
    {
        if (m_store.empty())
            m_store.resize(256);
        m_text = m_store.data();
        m_capacity = m_store.size();
        m_starts.clear();
    }

    // Text that may hold any byte; a byte the writer may not leave bare
    // takes the open value's bare mark away.
    void Append(char const* text, size_t length)
    {
        if (m_bare)
            m_bare = AllBare(text, length);
        Reserve(length);
        std::memcpy(m_text + m_size, text, length);
        m_size += length;
    }
    // Text known to be bare already (a run of the reader's ordinary bytes).
    // `readable` is where the bytes that may be read after it end: short runs
    // go over in one fixed-size copy, which is cheaper than a call.
    void AppendBare(char const* text, size_t length, char const* readable)
    {
        Reserve(length + kShortRun);
        if (length <= kShortRun && static_cast<size_t>(readable - text) >= kShortRun)
            std::memcpy(m_text + m_size, text, kShortRun);
        else
            std::memcpy(m_text + m_size, text, length);
        m_size += length;
    }
    void Put(char c)
    {
        m_bare = m_bare && kcbl_detail::kBareBytes[static_cast<unsigned char>(c)];
        Reserve(1);
        m_text[m_size++] = c;
    }
    void EndText()
    {
        Reserve(1);
        m_text[m_size++] = '\0';
    }
    void BeginValue(TKCBLKeyword::Kind kind)
    {
        MarkLastValue();
        m_starts.push_back(static_cast<uint32_t>(m_size));
        Reserve(1);
        m_text[m_size++] = static_cast<char>(kind);
        m_bare = true;
    }
    void SetLastKind(TKCBLKeyword::Kind kind) { m_text[m_starts.back()] = static_cast<char>(kind); }

    [[nodiscard]] size_t NumValues() const { return m_starts.size(); }
    [[nodiscard]] size_t Size() const { return m_size; }
    // The keyword has ended (EndText) before this is asked.
    [[nodiscard]] bool KeywordIs(char const* keyword) const { return std::strcmp(m_text, keyword) == 0; }
    [[nodiscard]] TKCBLKeyword::Kind LastKind() const
    {
        return static_cast<TKCBLKeyword::Kind>(m_text[m_starts.back()] & 0x7F);
    }
    // The text of the last value (its kind byte skipped).
    // The value has ended (EndText) before this is asked.
    [[nodiscard]] char const* LastValue() const { return m_text + m_starts.back() + 1; }

    // The item in a heap block, or (with an arena) in the arena; null when
    // the block cannot be had.
    [[nodiscard]] TKCBLKeyword* Build(ItemArena* arena)
    {
        MarkLastValue();
        if (m_size > 0x3FFFFFFF || m_starts.size() > 0x3FFFFFFF)
            return nullptr;
        auto const numValues = static_cast<int32_t>(m_starts.size());
        auto const textSize = static_cast<int32_t>(m_size);
        TKCBLKeyword* item = nullptr;
        if (arena) {
            size_t const size = TKCBLKeyword::BlockSize(numValues, textSize);
            void* block = size ? arena->Allocate(size) : nullptr;
            item = block ? TKCBLKeyword::Place(block, numValues, textSize, true) : nullptr;
        } else
            item = TKCBLKeyword::Allocate(numValues, textSize);
        if (!item)
            return nullptr;
        std::memcpy(item->keyword, m_text, m_size);
        char* const text = item->keyword + 1;
        for (size_t i = 0; i < m_starts.size(); ++i)
            item->values[i] = text + m_starts[i];
        return item;
    }

private:
    static constexpr size_t kShortRun = 16;

    void Reserve(size_t length)
    {
        if (m_capacity - m_size < length)
            Grow(length);
    }
    void Grow(size_t length)
    {
        m_store.resize(std::max(m_store.size() * 2, m_size + length + 256));
        m_text = m_store.data();
        m_capacity = m_store.size();
    }
    static bool AllBare(char const* text, size_t length)
    {
        return kcbl_detail::BareRunLength(text, text + length) == length;
    }
    // A plain (or raw) value the writer may leave bare: not empty and only
    // bare bytes. Marked once the value is complete, so that no value's text
    // has to be read a second time.
    void MarkLastValue()
    {
        if (m_starts.empty() || !m_bare)
            return;
        size_t const start = m_starts.back();
        char& kind = m_text[start];
        if ((kind == TKCBLKeyword::KindPlain || kind == TKCBLKeyword::KindRaw) && start + 1 < m_size
            && m_text[start + 1] != '\0')
            kind = static_cast<char>(kind | TKCBLKeyword::kBare);
    }

private:
    // The text lives in `m_store`, which keeps its size (and memory) from
    // item to item; m_size bytes of it are in use.
    std::vector<char>& m_store;
    std::vector<uint32_t>& m_starts;
    char* m_text { nullptr };
    size_t m_size { 0 };
    size_t m_capacity { 0 };
    // No byte of the open value bars it from being written bare.
    bool m_bare { false };
};
