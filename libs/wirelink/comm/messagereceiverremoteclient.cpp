/*
 * Queues private copies of a comm object's packets with their byte total, staying registered with
 * that object until either side goes.
 */
#include "wirelink/comm/messagereceiverremoteclient.h"

#include "wirelink/comm/commbase.h"

MessageReceiverRemoteClient::MessageReceiverRemoteClient(CCommBase* supplier)
    : m_supplier(supplier)
{
    if (m_supplier)
        m_supplier->AddMessageReceiver(this);
}

MessageReceiverRemoteClient::~MessageReceiverRemoteClient()
{
    if (m_supplier)
        m_supplier->RemoveMessageReceiver(this);
    for (SXPacket* packet : m_packets)
        DeletePacket(packet);
}

bool MessageReceiverRemoteClient::AddPacket(SXPacket* packet)
{
    SXPacket* copy = nullptr;
    // Only the copy is queued, so the caller keeps its own packet.
    if (!packet || !packet->MakeNewPacket(copy))
        return false;
    m_packets.push_back(copy);
    m_bytes += copy->RawSize();
    return true;
}

SXPacket* MessageReceiverRemoteClient::TakePacket()
{
    if (m_packets.empty())
        return nullptr;
    SXPacket* packet = m_packets.front();
    m_packets.pop_front();
    // The size is read again here, so a queued copy's header must stay unchanged.
    m_bytes -= packet->RawSize();
    return packet;
}

void MessageReceiverRemoteClient::RemoveSupplier(CCommBase* supplier)
{
    // Once cleared, the destructor no longer calls the supplier.
    if (m_supplier == supplier)
        m_supplier = nullptr;
}
