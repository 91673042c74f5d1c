#pragma once

#include "groundwork/container/llist.h"

#include <cstdint>

// A stack of untyped pointers on a CLList (the head is the top). Pop and Top
// leave the list's cursor on the head.
class CStack {
public:
    // 0 when no node could be had.
    int32_t Push(void* item) { return m_list.InsertFirst(item); }
    // The top item, removed; null when empty.
    void* Pop();
    [[nodiscard]] void* Top();
    [[nodiscard]] int32_t IsEmpty() const { return m_list.GetNumNodes() == 0; }
    void DeleteAll() { m_list.KillAll(); }
    [[nodiscard]] int32_t GetNumNodes() const { return m_list.GetNumNodes(); }

private:
    CLList m_list;
};
