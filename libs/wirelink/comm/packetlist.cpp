/*
 * Moves packet pointers through a deque and adds or subtracts each RawSize on the way, so the byte
 * total is known without walking the list.
 */
#include "wirelink/comm/packetlist.h"

void PacketList::PushBack(SXPacket* packet)
{
    m_packets.push_back(packet);
    m_bytes += packet->RawSize();
}

SXPacket* PacketList::PopFront()
{
    if (m_packets.empty())
        return nullptr;
    SXPacket* packet = m_packets.front();
    m_packets.pop_front();
    m_bytes -= packet->RawSize();
    return packet;
}

SXPacket* PacketList::PopBack()
{
    if (m_packets.empty())
        return nullptr;
    SXPacket* packet = m_packets.back();
    m_packets.pop_back();
    m_bytes -= packet->RawSize();
    return packet;
}

SXPacket* PacketList::Take(size_t index)
{
    // There is no range check: `index` must be below Size().
    SXPacket* packet = m_packets[index];
    m_packets.erase(m_packets.begin() + static_cast<std::ptrdiff_t>(index));
    m_bytes -= packet->RawSize();
    return packet;
}

void PacketList::Append(PacketList& other)
{
    // An empty list has m_bytes 0, so swapping the packets in and adding the other's total below
    // is right for both branches.
    if (m_packets.empty()) {
        m_packets.swap(other.m_packets);
    } else {
        m_packets.insert(m_packets.end(), other.m_packets.begin(), other.m_packets.end());
        other.m_packets.clear();
    }
    m_bytes += other.m_bytes;
    other.m_bytes = 0;
}

void PacketList::Clear()
{
    for (SXPacket* packet : m_packets)
        DeletePacket(packet);
    m_packets.clear();
    m_bytes = 0;
}
