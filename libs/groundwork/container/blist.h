#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A typed list of T pointers that may own them: with the delete-items flag set
// (the default) an item removed with deletion, or by RemoveAll, is deleted.
// Walking goes from the head: for (T* item : list), Get(0..GetCount()-1), or
// the list's cursor (First, Next, GetCurrent), which stays on its item while
// others are inserted or removed before it.
// Belongs to one thread at a time; not locked.
template<typename T> class BList {
public:
    explicit BList(bool deleteItems = true)
        : m_deleteItems(deleteItems)
    {
    }
    ~BList() { RemoveAll(m_deleteItems); }
    BList(BList const&) = delete;
    BList& operator=(BList const&) = delete;

    void SetDeleteItems(bool deleteItems) { m_deleteItems = deleteItems; }
    [[nodiscard]] bool GetDeleteItems() const { return m_deleteItems; }

    // Appends; a null item is refused (it could not be told from a missing one).
    bool Add(T* item) { return Insert(item, m_items.size()); }
    bool AddHead(T* item) { return Insert(item, 0); }
    // Inserts before `index`; an index past the end appends.
    bool Insert(T* item, size_t index)
    {
        if (!item)
            return false;
        index = std::min(index, m_items.size());
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), item);
        if (index <= m_cursor && m_cursor < m_items.size() - 1)
            ++m_cursor;
        return true;
    }
    // Null past the end. Valid until the item is removed.
    [[nodiscard]] T* Get(size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
    [[nodiscard]] T* GetHead() const { return Get(0); }
    [[nodiscard]] T* GetTail() const { return m_items.empty() ? nullptr : m_items.back(); }
    [[nodiscard]] size_t GetCount() const { return m_items.size(); }
    [[nodiscard]] bool IsEmpty() const { return m_items.empty(); }

    // Removes the first node holding `item`, deleting the item when asked and
    // the list owns its items; false when the item is not in the list.
    bool Remove(T* item, bool deleteItem)
    {
        auto const found = std::find(m_items.begin(), m_items.end(), item);
        if (found == m_items.end())
            return false;
        size_t const index = static_cast<size_t>(found - m_items.begin());
        m_items.erase(found);
        // The cursor keeps its item; on the removed one it moves to the next.
        if (index < m_cursor)
            --m_cursor;
        if (deleteItem && m_deleteItems)
            delete item;
        return true;
    }
    void RemoveAll(bool deleteItems)
    {
        if (deleteItems && m_deleteItems)
            for (T* item : m_items)
                delete item;
        m_items.clear();
        m_cursor = 0;
    }

    // The cursor: the head, the item after the cursor's, the cursor's item;
    // null at the end.
    T* First()
    {
        m_cursor = 0;
        return GetCurrent();
    }
    T* Next()
    {
        if (m_cursor < m_items.size())
            ++m_cursor;
        return GetCurrent();
    }
    [[nodiscard]] T* GetCurrent() const { return Get(m_cursor); }

    [[nodiscard]] auto begin() const { return m_items.begin(); }
    [[nodiscard]] auto end() const { return m_items.end(); }

private:
    std::vector<T*> m_items;
    size_t m_cursor { 0 };
    bool m_deleteItems;
};

// The array form used by callers that index; the same container.
template<typename T> using BArray = BList<T>;
