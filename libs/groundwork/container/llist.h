#pragma once

#include "groundwork/container/node.h"

#include <cstdint>
#include <type_traits>

// A doubly linked list of untyped pointers with a built-in cursor and a
// 32-deep cursor stack, so that walks and nested walks allocate nothing. The
// list owns its nodes, never its items (only DeleteData and KillAllData touch
// items). Belongs to one thread at a time; not locked.
//
// Results are 1 for success or "yes" and 0 otherwise. Position numbers follow
// the cursor moves: First sets 0, Next adds 1, Prev subtracts 1, Last sets the
// count (not count - 1), InsertFirst and InsertBefore add 1, InsertAfter and
// Delete leave it unchanged. Items are never null: a null item cannot be told
// from a missing node by Get.
class CLList {
public:
    static constexpr int32_t CursorStackDepth = 32;

    CLList() = default;
    ~CLList() { KillAll(); }
    // Two lists never share nodes: copying is not offered, moving hands the
    // nodes over and leaves the source empty.
    CLList(CLList const&) = delete;
    CLList& operator=(CLList const&) = delete;
    CLList(CLList&& other) noexcept;
    CLList& operator=(CLList&& other) noexcept;

    // Inline: document readers step through short lists very often.
    int32_t First()
    {
        m_cursor = m_head;
        m_position = 0;
        return Exists();
    }
    int32_t Last();
    int32_t Next()
    {
        if (!m_cursor)
            return 0;
        m_cursor = m_cursor->next;
        ++m_position;
        return Exists();
    }
    int32_t Prev();
    [[nodiscard]] int32_t Exists() const { return m_cursor != nullptr; }
    [[nodiscard]] void* Get() const { return m_cursor ? m_cursor->item : nullptr; }
    // Moves the cursor to the node at 0-based `index`; null, and the cursor
    // off the list, when the list is shorter.
    void* Get(uint32_t index);
    // Saves and restores cursor and position; 0 when 32 are saved already, or
    // none is. A saved node that leaves the list is replaced by its successor.
    int32_t Push();
    int32_t Pop();

    // With `isNode` nonzero, `item` is a CNode that RemoveNode handed out and
    // is linked in as it is. 0 only when no node could be had, or, for
    // InsertBefore/InsertAfter, when the list is not empty and the cursor is
    // off it. On an empty list every insert puts the cursor on the new node.
    int32_t InsertFirst(void* item, int32_t isNode = 0);
    int32_t InsertLast(void* item, int32_t isNode = 0);
    int32_t InsertBefore(void* item, int32_t isNode = 0);
    // Also moves the cursor to the new node.
    int32_t InsertAfter(void* item, int32_t isNode = 0);
    // 1 without inserting when the item is in the list already; the search
    // does not move the cursor.
    int32_t IfNotInsertFirst(void* item);
    int32_t IfNotInsertLast(void* item);
    int32_t IfNotInsertBefore(void* item);
    int32_t IfNotInsertAfter(void* item);

    // Unlinks the cursor node, frees it when `freeNode` is 1, and moves the
    // cursor to the next node. 1 while nodes remain; 0 when the list became
    // empty, or there was no cursor.
    int32_t Delete(int32_t freeNode = 1);
    // Deletes the first node holding `item`; 0 when none does.
    int32_t DeleteItem(void* item);
    // Unlinks the cursor node and hands it to the caller, who links it in
    // elsewhere (isNode) or releases it with CNode::Release.
    [[nodiscard]] CNode* RemoveNode();
    // Deletes the cursor's item as a T (default: frees the memory of an item
    // made with plain `new`, running no destructor) and leaves null in its node.
    template<typename T = void> void DeleteData();
    void KillAll();
    template<typename T = void> void KillAllData();
    // Empties the list without touching a node: for nodes that belong to a
    // pool which is about to free them all at once.
    void Forget() { Reset(); }

    // Both leave the cursor on the first node holding `item`, or off the list.
    int32_t IsItemInList(void* item);
    int32_t ItemExists(void* item) { return IsItemInList(item); }

    // Moves the `n` nodes that start at the cursor to the head, in order; the
    // cursor ends on the new head with position 0. 0 when fewer than n nodes
    // lie from the cursor on or the cursor is on the head.
    int32_t MoveFirst(int32_t n);

    [[nodiscard]] int32_t GetNumNodes() const { return m_count; }
    [[nodiscard]] int32_t GetCurrNodeNr() const { return m_position; }
    // For walks that must not move the cursor; valid until the list changes.
    [[nodiscard]] CNode* GetHeadNode() const { return m_head; }

private:
    struct SavedCursor {
        int32_t position;
        CNode* node;
    };

    CNode* TakeNode(void* item, int32_t isNode) const;
    CNode* FindNode(void* item) const;
    void LinkAsOnly(CNode* node);
    void Unlink(CNode* node);
    void Reset();
    template<typename T> static void DeleteItemAs(void* item);

    int32_t m_count { 0 };
    int32_t m_position { 0 };
    CNode* m_head { nullptr };
    CNode* m_tail { nullptr };
    CNode* m_cursor { nullptr };
    SavedCursor m_saved[CursorStackDepth] {};
    int32_t m_savedDepth { 0 };
};

template<typename T> void CLList::DeleteItemAs(void* item)
{
    if constexpr (std::is_void_v<T>)
        ::operator delete(item);
    else
        delete static_cast<T*>(item);
}

template<typename T> void CLList::DeleteData()
{
    if (!m_cursor)
        return;
    DeleteItemAs<T>(m_cursor->item);
    m_cursor->item = nullptr;
}

template<typename T> void CLList::KillAllData()
{
    for (CNode* node = m_head; node; node = node->next) {
        DeleteItemAs<T>(node->item);
        node->item = nullptr;
    }
    KillAll();
}
