/*
 * Keeps a number and two borrowed pointers; Init cannot fail.
 */
#include "common/table/clientcreatetable.h"

int32_t CClientCreateTable::Init(int32_t number, CCommNode* node, CClientTableBase* table)
{
    m_number = number;
    m_node = node;
    m_table = table;
    return 1;
}
