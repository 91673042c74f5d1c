/*
 * Pops or peeks at the list's head item; null when the list is empty.
 */
#include "groundwork/container/stack.h"

void* CStack::Pop()
{
    if (!m_list.First())
        return nullptr;
    void* item = m_list.Get();
    m_list.Delete(1);
    return item;
}

void* CStack::Top()
{
    m_list.First();
    return m_list.Get();
}
