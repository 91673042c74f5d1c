/*
 * Links, walks and unlinks nodes while keeping the cursor, its position number and the
 * saved-cursor stack in step. Inserts get their node from TakeNode, which allocates one or adopts
 * the caller's, and the first node of an empty list goes through LinkAsOnly. Single removals go
 * through Unlink, which repairs neighbours, head, tail, cursor and saved cursors together.
 * MoveFirst relinks a run itself and leaves the count alone. Searches by pointer come in two
 * kinds: FindNode leaves the cursor where it is, IsItemInList moves it.
 */
#include "groundwork/container/llist.h"

#include <utility>

CLList::CLList(CLList&& other) noexcept { *this = std::move(other); }

CLList& CLList::operator=(CLList&& other) noexcept
{
    if (this == &other)
        return *this;
    KillAll();
    m_count = other.m_count;
    m_position = other.m_position;
    m_head = other.m_head;
    m_tail = other.m_tail;
    m_cursor = other.m_cursor;
    for (int32_t i = 0; i < other.m_savedDepth; ++i)
        m_saved[i] = other.m_saved[i];
    m_savedDepth = other.m_savedDepth;
    // Reset, not KillAll: the nodes now belong to this list, and the source's destructor must find
    // no head to release.
    other.Reset();
    return *this;
}

void CLList::Reset()
{
    m_count = 0;
    m_position = 0;
    m_head = m_tail = m_cursor = nullptr;
    m_savedDepth = 0;
}

int32_t CLList::Last()
{
    m_cursor = m_tail;
    m_position = m_count;
    return Exists();
}

int32_t CLList::Prev()
{
    if (!m_cursor)
        return 0;
    m_cursor = m_cursor->prev;
    // Stepping back from the head after First gives a null cursor and position -1.
    --m_position;
    return Exists();
}

// Walks from the head, so the cost grows with the index. On three nodes, Get(1) stops on the
// second with position 1; Get(7) stops after three steps with position 3 and returns null.
void* CLList::Get(uint32_t index)
{
    First();
    for (uint32_t i = 0; i < index && m_cursor; ++i)
        Next();
    return Get();
}

int32_t CLList::Push()
{
    if (m_savedDepth >= CursorStackDepth)
        return 0;
    m_saved[m_savedDepth++] = { m_position, m_cursor };
    return 1;
}

int32_t CLList::Pop()
{
    if (m_savedDepth == 0)
        return 0;
    SavedCursor const& saved = m_saved[--m_savedDepth];
    m_position = saved.position;
    m_cursor = saved.node;
    return 1;
}

CNode* CLList::TakeNode(void* item, int32_t isNode) const
{
    if (isNode)
        return static_cast<CNode*>(item);
    return CNode::Allocate(item);
}

void CLList::LinkAsOnly(CNode* node)
{
    node->next = node->prev = nullptr;
    m_head = m_tail = m_cursor = node;
    m_position = 0;
    m_count = 1;
}

int32_t CLList::InsertFirst(void* item, int32_t isNode)
{
    CNode* node = TakeNode(item, isNode);
    if (!node)
        return 0;
    if (!m_head) {
        LinkAsOnly(node);
        return 1;
    }
    node->prev = nullptr;
    node->next = m_head;
    m_head->prev = node;
    m_head = node;
    ++m_count;
    // The cursor's node now lies one place further from the head, so its number moves with it.
    ++m_position;
    return 1;
}

int32_t CLList::InsertLast(void* item, int32_t isNode)
{
    CNode* node = TakeNode(item, isNode);
    if (!node)
        return 0;
    if (!m_tail) {
        LinkAsOnly(node);
        return 1;
    }
    node->next = nullptr;
    node->prev = m_tail;
    m_tail->next = node;
    m_tail = node;
    ++m_count;
    return 1;
}

int32_t CLList::InsertBefore(void* item, int32_t isNode)
{
    // Refused before TakeNode, so nothing is allocated and a node passed in stays the caller's.
    if (m_head && !m_cursor)
        return 0;
    CNode* node = TakeNode(item, isNode);
    if (!node)
        return 0;
    if (!m_head) {
        LinkAsOnly(node);
        return 1;
    }
    node->next = m_cursor;
    node->prev = m_cursor->prev;
    if (m_cursor->prev)
        m_cursor->prev->next = node;
    else
        m_head = node;
    m_cursor->prev = node;
    ++m_count;
    ++m_position;
    return 1;
}

int32_t CLList::InsertAfter(void* item, int32_t isNode)
{
    if (m_head && !m_cursor)
        return 0;
    CNode* node = TakeNode(item, isNode);
    if (!node)
        return 0;
    if (!m_head) {
        LinkAsOnly(node);
        return 1;
    }
    node->prev = m_cursor;
    node->next = m_cursor->next;
    if (m_cursor->next)
        m_cursor->next->prev = node;
    else
        m_tail = node;
    m_cursor->next = node;
    m_cursor = node;
    ++m_count;
    return 1;
}

CNode* CLList::FindNode(void* item) const
{
    for (CNode* node = m_head; node; node = node->next)
        if (node->item == item)
            return node;
    return nullptr;
}

int32_t CLList::IfNotInsertFirst(void* item) { return FindNode(item) ? 1 : InsertFirst(item); }

int32_t CLList::IfNotInsertLast(void* item) { return FindNode(item) ? 1 : InsertLast(item); }

int32_t CLList::IfNotInsertBefore(void* item) { return FindNode(item) ? 1 : InsertBefore(item); }

int32_t CLList::IfNotInsertAfter(void* item) { return FindNode(item) ? 1 : InsertAfter(item); }

void CLList::Unlink(CNode* node)
{
    // Read now because the node's own links are cleared at the end. It is also where any cursor
    // standing on the node moves to, null when the tail goes.
    CNode* const next = node->next;
    if (node->prev)
        node->prev->next = next;
    else
        m_head = next;
    if (next)
        next->prev = node->prev;
    else
        m_tail = node->prev;
    // A saved cursor must not keep a node that leaves the list.
    for (int32_t i = 0; i < m_savedDepth; ++i)
        if (m_saved[i].node == node)
            m_saved[i].node = next;
    if (m_cursor == node)
        m_cursor = next;
    node->next = node->prev = nullptr;
    --m_count;
}

int32_t CLList::Delete(int32_t freeNode)
{
    CNode* node = m_cursor;
    if (!node)
        return 0;
    Unlink(node);
    if (freeNode == 1)
        CNode::Release(node);
    // Reset also drops the saved cursors and returns the position to 0, neither of which Unlink
    // does.
    if (m_count == 0) {
        Reset();
        return 0;
    }
    return 1;
}

int32_t CLList::DeleteItem(void* item)
{
    if (!IsItemInList(item))
        return 0;
    // IsItemInList left the cursor on the match. Delete's result is ignored because a 0 here only
    // means the list is now empty.
    Delete(1);
    return 1;
}

CNode* CLList::RemoveNode()
{
    CNode* node = m_cursor;
    if (!node)
        return nullptr;
    Unlink(node);
    if (m_count == 0)
        Reset();
    return node;
}

void CLList::KillAll()
{
    CNode::ReleaseChain(m_head);
    Reset();
}

int32_t CLList::IsItemInList(void* item)
{
    m_position = 0;
    for (m_cursor = m_head; m_cursor; m_cursor = m_cursor->next, ++m_position)
        if (m_cursor->item == item)
            return 1;
    return 0;
}

// In A B C D with the cursor on C at position 2, MoveFirst(2) takes the run C to D, makes B the
// tail and gives C D A B. The run is counted out before any link changes, so a refusal leaves the
// list as it was.
int32_t CLList::MoveFirst(int32_t n)
{
    if (n < 1 || !m_cursor || m_cursor == m_head || m_count - m_position < n)
        return 0;
    // The position number can lag the cursor (InsertAfter), so count the run itself.
    CNode* last = m_cursor;
    for (int32_t i = 1; i < n; ++i) {
        last = last->next;
        if (!last)
            return 0;
    }
    CNode* const first = m_cursor;
    // Cut the run out; first is not the head, so it has a predecessor.
    first->prev->next = last->next;
    if (last->next)
        last->next->prev = first->prev;
    else
        m_tail = first->prev;
    first->prev = nullptr;
    last->next = m_head;
    m_head->prev = last;
    m_head = first;
    m_position = 0;
    return 1;
}
