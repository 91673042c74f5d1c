#pragma once

#include "wirelink/packet/sxpacket.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

struct PacketDeleter {
    void operator()(SXPacket* packet) const { DeletePacket(packet); }
};
// One packet owned outside the lists.
using PacketPtr = std::unique_ptr<SXPacket, PacketDeleter>;

// An owning first-in first-out list of packets that keeps the sum of their
// sizes, so a comm object can bound what it holds. Every packet in it has a
// valid header; the list releases what it still holds when it goes.
class PacketList {
public:
    PacketList() = default;
    ~PacketList() { Clear(); }
    PacketList(PacketList const&) = delete;
    PacketList& operator=(PacketList const&) = delete;

    // Takes the packet; its header must be valid (the size is read from it).
    void PushBack(SXPacket* packet);
    // Hands the oldest packet back to the caller; null when empty.
    SXPacket* PopFront();
    // Hands the newest packet back to the caller; null when empty.
    SXPacket* PopBack();
    // Hands the packet at `index` back to the caller.
    SXPacket* Take(size_t index);
    // Moves every packet of `other` behind the own ones.
    void Append(PacketList& other);
    // Releases every packet.
    void Clear();

    [[nodiscard]] SXPacket* Front() const { return m_packets.empty() ? nullptr : m_packets.front(); }
    [[nodiscard]] SXPacket* At(size_t index) const { return m_packets[index]; }
    [[nodiscard]] size_t Size() const { return m_packets.size(); }
    [[nodiscard]] bool Empty() const { return m_packets.empty(); }
    [[nodiscard]] uint64_t Bytes() const { return m_bytes; }

private:
    std::deque<SXPacket*> m_packets;
    uint64_t m_bytes { 0 };
};
