#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CKCBL;
struct TKCBLKeyword;

// The items of one chunk as the define, value and string readers see them: a
// keyword and its values, read as CKCBL reads the current item. The texts are
// views: into the document's items, or into the text a document is being
// imported from when CResData took the items from it directly; they stay
// valid as long as those do.
class ResourceItems {
public:
    class Item {
    public:
        [[nodiscard]] std::string_view Keyword() const { return m_keyword; }
        // As CKCBL::IsComment.
        [[nodiscard]] bool IsComment() const
        {
            return m_keyword.empty() || m_keyword.front() == ';' || m_keyword.front() == ' '
                || m_keyword.front() == '\t';
        }
        // Value n as CKCBL::GetString gives it (an array gives its first
        // element); false when absent.
        [[nodiscard]] bool GetString(int32_t n, std::string_view& text) const
        {
            if (n < 0 || static_cast<uint32_t>(n) >= m_count)
                return false;
            text = std::string_view(m_values[n].text, m_values[n].length);
            return true;
        }
        // As CKCBL::GetLong: false when absent, an array or not a number.
        [[nodiscard]] bool GetLong(int32_t n, int32_t& value) const;

    private:
        friend class ResourceItems;
        struct Value {
            char const* text;
            uint32_t length;
            bool isArray;
        };
        std::string_view m_keyword;
        Value const* m_values { nullptr };
        uint32_t m_count { 0 };
    };

    // Appends an item of the keyword with `count` plain values, value n
    // being the `lengths[n]` bytes at `texts[n]`.
    void AddItem(std::string_view keyword, char const* const* texts, uint32_t const* lengths, int count)
    {
        m_items.push_back({ keyword, static_cast<uint32_t>(m_values.size()), static_cast<uint32_t>(count) });
        for (int n = 0; n < count; ++n)
            m_values.push_back({ texts[n], lengths[n], false });
    }
    // Appends a document item.
    void AddItem(TKCBLKeyword const& item);
    // Appends the items of the document's current chunk from its current
    // item on, as a reader walking it with NextItem(0) meets them.
    void AddChunk(CKCBL& document);

    [[nodiscard]] size_t Size() const { return m_items.size(); }
    // Inline, as the readers call these once or more per item of chunks of
    // tens of thousands.
    [[nodiscard]] Item operator[](size_t index) const
    {
        Record const& record = m_items[index];
        Item item;
        item.m_keyword = record.keyword;
        item.m_values = m_values.data() + record.firstValue;
        item.m_count = record.count;
        return item;
    }
    // Room for `items` items with `values` values in all, so that a large
    // chunk is not copied as its lists grow.
    void Reserve(size_t items, size_t values);
    void Clear();

private:
    struct Record {
        std::string_view keyword;
        uint32_t firstValue;
        uint32_t count;
    };

    std::vector<Record> m_items;
    std::vector<Item::Value> m_values;
};
