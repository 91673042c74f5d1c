/*
 * Moves packets between a live entry list, a short list of emptied entries and a few spare payload
 * blocks. A block can come from NewPayload, enters through Insert, is seen through Peek and leaves
 * through Remove, which recycles it unless the caller takes it. A serialized queue also asks
 * NodeSerialOrder before handing anything out, so a head entry can be present and still be
 * refused. The cursor is a list iterator, so appending does not disturb it.
 */
#include "wirelink/node/nodereceivequeue.h"

#include "wirelink/node/nodeserialorder.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace {
// A few spare entries cover a node that takes each packet soon after it
// arrives; a burst beyond them frees what it used.
constexpr size_t kMaxSpareEntries = 8;
constexpr size_t kMaxSpareBlocks = 4;
// Blocks up to this size are rounded up to a power of two (256 at least), so
// that one block serves packets of varying sizes; larger ones are neither
// rounded nor kept.
constexpr uint32_t kMaxSpareBlockBytes = 64u * 1024u;

// Doubles from 256 until the length fits: 300 gives 512, and 65536 stays 65536. The early return
// also bounds the doubling, which therefore cannot overflow.
uint32_t BlockSize(uint32_t length)
{
    if (length > kMaxSpareBlockBytes)
        return length;
    uint32_t size = 256;
    while (size < length)
        size <<= 1;
    return size;
}
} // namespace

NodeReceiveQueue::NodeReceiveQueue(bool serialized)
    : m_serialized(serialized)
    , m_cursor(m_entries.end())
{
}

// Serial numbers left behind in the shared order would in time block the other serialized nodes.
NodeReceiveQueue::~NodeReceiveQueue() { Clear(); }

void NodeReceiveQueue::SetLimits(uint32_t maxBytes, uint32_t maxEntries)
{
    m_maxBytes = maxBytes;
    m_maxEntries = maxEntries;
}

// m_bytes is 64-bit, so the sum cannot wrap. Filling the byte limit exactly is allowed: with 900
// of 1000 bytes held, 100 more fit and 101 do not.
bool NodeReceiveQueue::HasRoomFor(uint32_t length) const
{
    return m_entries.size() < m_maxEntries && m_bytes + length <= m_maxBytes;
}

std::unique_ptr<char[]> NodeReceiveQueue::NewPayload(uint32_t length, uint32_t& capacity)
{
    for (size_t index = 0; index < m_spareBlocks.size(); ++index) {
        if (m_spareBlocks[index].capacity < length)
            continue;
        // Block and capacity are taken out before the last spare overwrites this slot. The order
        // of the spares does not matter, so nothing is shifted.
        std::unique_ptr<char[]> block = std::move(m_spareBlocks[index].block);
        capacity = m_spareBlocks[index].capacity;
        m_spareBlocks[index] = std::move(m_spareBlocks.back());
        m_spareBlocks.pop_back();
        return block;
    }
    capacity = BlockSize(length);
    return std::unique_ptr<char[]>(new (std::nothrow) char[capacity ? capacity : 1]);
}

void NodeReceiveQueue::Recycle(std::unique_ptr<char[]> block, uint32_t capacity)
{
    if (!block || capacity > kMaxSpareBlockBytes || m_spareBlocks.size() >= kMaxSpareBlocks)
        return;
    if (m_spareBlocks.capacity() == 0)
        m_spareBlocks.reserve(kMaxSpareBlocks);
    m_spareBlocks.push_back(SpareBlock { std::move(block), capacity });
}

bool NodeReceiveQueue::Insert(std::unique_ptr<char[]> payload, uint32_t length, uint32_t& serial, uint32_t capacity)
{
    serial = 0;
    if (!HasRoomFor(length))
        return false;
    if (m_spare.empty())
        m_entries.emplace_back();
    else
        m_entries.splice(m_entries.end(), m_spare, m_spare.begin());
    // Overwriting the whole entry clears the read mark and the serial that a reused spare still
    // carries.
    m_entries.back() = Entry { std::move(payload), length, std::max(capacity, length), false, 0 };
    // Drawn only after the room check: the number of a refused packet would stay in the order and
    // hold up those behind it.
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
    // Set before the turn check, so the caller learns the number even when the entry is refused.
    serial = m_cursor->serial;
    if (!InTurn(*m_cursor))
        return Result::NotInTurn;
    m_cursor->read = true;
    data = m_cursor->payload.get();
    length = m_cursor->length;
    return Result::Ok;
}

NodeReceiveQueue::Result NodeReceiveQueue::Remove(
    bool atCursor, std::unique_ptr<char[]>* payload, uint32_t& serial, uint32_t* capacity)
{
    if (!atCursor)
        m_cursor = m_entries.begin();
    if (CursorAtEnd())
        return Result::Empty;
    serial = m_cursor->serial;
    // Test and removal happen under one lock. On refusal the entry, its payload and the byte count
    // stay untouched.
    if (m_serialized && !NodeSerialOrder::Instance().TakeIfFirst(m_cursor->serial))
        return Result::NotInTurn;
    m_bytes -= m_cursor->length;
    if (capacity)
        *capacity = m_cursor->capacity;
    if (payload)
        *payload = std::move(m_cursor->payload);
    else
        Recycle(std::move(m_cursor->payload), m_cursor->capacity);
    if (m_spare.size() < kMaxSpareEntries) {
        m_cursor->payload.reset();
        // Taken before the splice, because m_cursor goes with its entry into m_spare and would
        // then walk the wrong list.
        auto const next = std::next(m_cursor);
        m_spare.splice(m_spare.end(), m_entries, m_cursor);
        m_cursor = next;
    } else {
        m_cursor = m_entries.erase(m_cursor);
    }
    if (!atCursor)
        m_cursor = m_entries.begin();
    return Result::Ok;
}

// Payloads are freed, not recycled, while the spare entries and blocks are kept. An unserialized
// queue returns an empty vector.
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
