/*
 * Keeps the issued serial numbers in a queue behind one mutex: they join at the back and leave
 * from the front or, when dropped, from wherever they stand.
 */
#include "wirelink/node/nodeserialorder.h"

#include <algorithm>

NodeSerialOrder& NodeSerialOrder::Instance()
{
    static NodeSerialOrder order;
    return order;
}

uint32_t NodeSerialOrder::Append()
{
    std::lock_guard lock(m_mutex);
    uint32_t const serial = m_counter++;
    m_order.push_back(serial);
    return serial;
}

// A true answer holds until that number is removed, since new ones join behind it; a false one can
// change through another thread.
bool NodeSerialOrder::IsFirst(uint32_t serial) const
{
    std::lock_guard lock(m_mutex);
    return !m_order.empty() && m_order.front() == serial;
}

bool NodeSerialOrder::TakeIfFirst(uint32_t serial)
{
    std::lock_guard lock(m_mutex);
    if (m_order.empty() || m_order.front() != serial)
        return false;
    m_order.pop_front();
    return true;
}

// With 5, 6, 7 queued, removing 6 makes 7 follow 5. An unknown number is ignored.
void NodeSerialOrder::Remove(uint32_t serial)
{
    std::lock_guard lock(m_mutex);
    auto const found = std::find(m_order.begin(), m_order.end(), serial);
    if (found != m_order.end())
        m_order.erase(found);
}

uint32_t NodeSerialOrder::First() const
{
    std::lock_guard lock(m_mutex);
    return m_order.empty() ? m_counter : m_order.front();
}

bool NodeSerialOrder::Contains(uint32_t serial) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_order.begin(), m_order.end(), serial) != m_order.end();
}
