#include "wirelink/node/nodereceivequeue.h"

#include "wirelink/node/nodeserialorder.h"

NodeReceiveQueue::NodeReceiveQueue(bool serialized)
    : m_serialized(serialized)
    , m_cursor(m_entries.end())
{
}

NodeReceiveQueue::~NodeReceiveQueue() { Clear(); }

void NodeReceiveQueue::SetLimits(uint32_t maxBytes, uint32_t maxEntries)
{
    m_maxBytes = maxBytes;
    m_maxEntries = maxEntries;
}

bool NodeReceiveQueue::HasRoomFor(uint32_t length) const
{
    return m_entries.size() < m_maxEntries && m_bytes + length <= m_maxBytes;
}

bool NodeReceiveQueue::Insert(std::unique_ptr<char[]> payload, uint32_t length, uint32_t& serial)
{
    serial = 0;
    if (!HasRoomFor(length))
        return false;
    m_entries.push_back(Entry { std::move(payload), length, false, 0 });
    if (m_serialized)
        serial = m_entries.back().serial = NodeSerialOrder::Instance().Append();
    m_bytes += length;
    return true;
}

bool NodeReceiveQueue::InTurn(Entry const& entry) const
{
    return !m_serialized || NodeSerialOrder::Instance().IsFirst(entry.serial);
}

NodeReceiveQueue::Result NodeReceiveQueue::Availability(bool ignoreSnooping)
{
    m_cursor = m_entries.begin();
    if (CursorAtEnd())
        return Result::Empty;
    if (m_snooping && !ignoreSnooping && !m_cursor->read)
        return Result::NotRead;
    return InTurn(*m_cursor) ? Result::Ok : Result::NotInTurn;
}

NodeReceiveQueue::Result NodeReceiveQueue::SnoopAvailability()
{
    m_snooping = true;
    m_cursor = m_entries.begin();
    if (CursorAtEnd())
        return Result::Empty;
    return InTurn(*m_cursor) ? Result::Ok : Result::NotInTurn;
}

bool NodeReceiveQueue::SnoopNext()
{
    if (CursorAtEnd())
        return false;
    ++m_cursor;
    return !CursorAtEnd();
}

NodeReceiveQueue::Result NodeReceiveQueue::Peek(bool atCursor, char*& data, uint32_t& length, uint32_t& serial)
{
    if (!atCursor)
        m_cursor = m_entries.begin();
    if (CursorAtEnd())
        return Result::Empty;
    serial = m_cursor->serial;
    if (!InTurn(*m_cursor))
        return Result::NotInTurn;
    m_cursor->read = true;
    data = m_cursor->payload.get();
    length = m_cursor->length;
    return Result::Ok;
}

NodeReceiveQueue::Result NodeReceiveQueue::Remove(bool atCursor, std::unique_ptr<char[]>* payload, uint32_t& serial)
{
    if (!atCursor)
        m_cursor = m_entries.begin();
    if (CursorAtEnd())
        return Result::Empty;
    serial = m_cursor->serial;
    if (m_serialized && !NodeSerialOrder::Instance().TakeIfFirst(m_cursor->serial))
        return Result::NotInTurn;
    m_bytes -= m_cursor->length;
    if (payload)
        *payload = std::move(m_cursor->payload);
    m_cursor = m_entries.erase(m_cursor);
    if (!atCursor)
        m_cursor = m_entries.begin();
    return Result::Ok;
}

std::vector<uint32_t> NodeReceiveQueue::Clear()
{
    std::vector<uint32_t> removed;
    if (m_serialized) {
        for (Entry const& entry : m_entries) {
            NodeSerialOrder::Instance().Remove(entry.serial);
            removed.push_back(entry.serial);
        }
    }
    m_entries.clear();
    m_cursor = m_entries.end();
    m_bytes = 0;
    return removed;
}
