#pragma once

#include "groundwork/kcbl/kcbl.h"

#include <cstring>
#include <string>
#include <vector>

// Collects the text block of one item (keyword, then per value its kind byte,
// text and NUL) and the start of each value, then makes the item in one block.
class CKCBL::ItemBuilder {
public:
    ItemBuilder(std::string& text, std::vector<uint32_t>& starts)
        : m_text(text)
        , m_starts(starts)
    {
        m_text.clear();
        m_starts.clear();
    }

    void Append(char const* text, size_t length) { m_text.append(text, length); }
    void Put(char c) { m_text.push_back(c); }
    void EndText() { m_text.push_back('\0'); }
    void BeginValue(TKCBLKeyword::Kind kind)
    {
        m_starts.push_back(static_cast<uint32_t>(m_text.size()));
        m_text.push_back(static_cast<char>(kind));
    }
    void SetLastKind(TKCBLKeyword::Kind kind) { m_text[m_starts.back()] = static_cast<char>(kind); }

    [[nodiscard]] size_t NumValues() const { return m_starts.size(); }
    [[nodiscard]] size_t Size() const { return m_text.size(); }
    [[nodiscard]] bool KeywordIs(char const* keyword) const { return std::strcmp(m_text.c_str(), keyword) == 0; }
    [[nodiscard]] TKCBLKeyword::Kind LastKind() const
    {
        return static_cast<TKCBLKeyword::Kind>(m_text[m_starts.back()] & 0x7F);
    }
    // The text of the last value (its kind byte skipped).
    [[nodiscard]] char const* LastValue() const { return m_text.c_str() + m_starts.back() + 1; }

    // The item in a heap block, or (with an arena) in the arena; null when
    // the block cannot be had.
    [[nodiscard]] TKCBLKeyword* Build(ItemArena* arena) const
    {
        if (m_text.size() > 0x3FFFFFFF || m_starts.size() > 0x3FFFFFFF)
            return nullptr;
        auto const numValues = static_cast<int32_t>(m_starts.size());
        auto const textSize = static_cast<int32_t>(m_text.size());
        TKCBLKeyword* item = nullptr;
        if (arena) {
            size_t const size = TKCBLKeyword::BlockSize(numValues, textSize);
            void* block = size ? arena->Allocate(size) : nullptr;
            item = block ? TKCBLKeyword::Place(block, numValues, textSize, true) : nullptr;
        } else
            item = TKCBLKeyword::Allocate(numValues, textSize);
        if (!item)
            return nullptr;
        std::memcpy(item->keyword, m_text.data(), m_text.size());
        for (size_t i = 0; i < m_starts.size(); ++i) {
            char* value = item->keyword + m_starts[i] + 1;
            item->values[i] = value;
            char const kind = value[-1];
            if ((kind == TKCBLKeyword::KindPlain || kind == TKCBLKeyword::KindRaw) && IsBare(value))
                value[-1] = static_cast<char>(kind | TKCBLKeyword::kBare);
        }
        return item;
    }

    // Not empty and only printable ASCII other than , { } " ; =.
    static bool IsBare(char const* text)
    {
        if (!*text)
            return false;
        for (; *text; ++text) {
            auto const c = static_cast<unsigned char>(*text);
            if (c < 0x21 || c > 0x7E || c == ',' || c == '{' || c == '}' || c == '"' || c == ';' || c == '=')
                return false;
        }
        return true;
    }

private:
    std::string& m_text;
    std::vector<uint32_t>& m_starts;
};
