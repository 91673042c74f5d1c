#pragma once

#include "wirelink/packet/sxpacket.h"

#include <cstddef>
#include <cstdint>
#include <deque>

class CCommBase;

// Collects a copy of every message packet (type 6) that one comm object
// receives. It announces itself to the supplier when constructed and leaves
// it when destroyed; a supplier that goes first tells it (RemoveSupplier).
class MessageReceiverRemoteClient {
public:
    // `supplier` may be null; otherwise it must outlive this receiver or
    // call RemoveSupplier before it goes.
    explicit MessageReceiverRemoteClient(CCommBase* supplier);
    ~MessageReceiverRemoteClient();
    MessageReceiverRemoteClient(MessageReceiverRemoteClient const&) = delete;
    MessageReceiverRemoteClient& operator=(MessageReceiverRemoteClient const&) = delete;

    // Appends a copy of the packet; false (nothing kept) when its size
    // cannot be read or there is no memory.
    bool AddPacket(SXPacket* packet);
    [[nodiscard]] bool HasNewPacket() const { return !m_packets.empty(); }
    // Hands out the oldest copy (DeletePacket); null when none is queued.
    SXPacket* TakePacket();
    // Clears the supplier when it is `supplier`.
    void RemoveSupplier(CCommBase* supplier);

    [[nodiscard]] CCommBase* GetSupplier() const { return m_supplier; }
    [[nodiscard]] size_t NumPackets() const { return m_packets.size(); }
    [[nodiscard]] uint64_t NumBytes() const { return m_bytes; }

private:
    CCommBase* m_supplier;
    std::deque<SXPacket*> m_packets;
    uint64_t m_bytes { 0 };
};
