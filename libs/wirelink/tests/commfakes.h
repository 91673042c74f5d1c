#pragma once

#include "wirelink/comm/commnodelink.h"
#include "wirelink/comm/commremoteclientbase.h"
#include "wirelink/packet/sxpacket.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A comm object without a socket: what the owner queues stays in its lists,
// and what "arrives" is handed to RecvPacketFromRemote by the test.
class FakeRemoteClient final : public CCommRemoteClientBase {
public:
    FakeRemoteClient() { SetPacketTypes(true, true); }
    // Unregisters while the object is still a FakeRemoteClient, so virtual calls made during that
    // step still reach the overrides here. In the base destructor they no longer would.
    ~FakeRemoteClient() override { UnRegisterRemoteClient(); }

    bool Handler() override { return SendHandler() && RecvHandler(); }
    [[nodiscard]] char const* GetClassNameA() const override { return "FakeRemoteClient"; }
    [[nodiscard]] bool IsConnected() const override { return m_connected; }
    bool Startup() override { return true; }
    bool Closedown() override { return true; }
    bool Connect() override { return true; }
    void Disconnect() override { m_connected = false; }
    bool ConnectHandler(bool& connected) override
    {
        connected = m_connected;
        return true;
    }
    bool SetConnectFromServer(CCommRemoteServerBase*) override { return false; }
    [[nodiscard]] bool IsFlushed() const override { return m_sendQueue.Empty(); }
    void SetEncryption(bool) override { }

    // Takes everything queued for sending, oldest first.
    std::vector<std::string> TakeSent()
    {
        std::vector<std::string> sent;
        SendHandler();
        while (SXPacket* packet = m_outgoing.PopFront()) {
            // The copy covers the whole packet, header included, so the offsets in PacketType and
            // PacketNodeName apply to it. It must be made before DeletePacket releases the memory.
            sent.emplace_back(reinterpret_cast<char const*>(packet), packet->RawSize());
            DeletePacket(packet);
        }
        return sent;
    }

    bool m_connected { true };
};

// A local node that records what it was given.
class FakeNode final : public CCommNodeLink {
public:
    FakeNode(std::string name, uint32_t id, CNODETYPES type)
        : m_name(std::move(name))
        , m_id(id)
        , m_type(type)
    {
    }

    [[nodiscard]] uint32_t GetId() const override { return m_id; }
    [[nodiscard]] char const* GetName() const override { return m_name.c_str(); }
    [[nodiscard]] CNODETYPES GetType() const override { return m_type; }
    [[nodiscard]] CCommBase const* GetOnlyRegisterWith() const override { return m_only; }
    bool AddCommObject(CCommBase* comm) override
    {
        if (!m_acceptComms)
            return false;
        // Adding the same comm object twice keeps one entry and still reports success.
        if (std::find(m_comms.begin(), m_comms.end(), comm) == m_comms.end())
            m_comms.push_back(comm);
        return true;
    }
    void DeleteCommObject(CCommBase* comm) override
    {
        m_comms.erase(std::remove(m_comms.begin(), m_comms.end(), comm), m_comms.end());
    }
    bool RecvIncomingFromComm(SXPacket* packet) override
    {
        void* data = nullptr;
        auto* node = static_cast<SXPacketCNode*>(packet);
        uint32_t header = 0;
        if (!node->GetNodeDataPtr(data) || !node->GetFullNodeHeaderSize(header))
            return false;
        // The payload length is the packet's raw size less the full node header. It is recorded
        // before m_acceptData is consulted, so a refused packet also shows up in m_received.
        m_received.emplace_back(static_cast<char const*>(data), packet->RawSize() - header);
        return m_acceptData;
    }

    std::string m_name;
    uint32_t m_id;
    CNODETYPES m_type;
    CCommBase const* m_only { nullptr };
    bool m_acceptComms { true };
    bool m_acceptData { true };
    std::vector<CCommBase*> m_comms;
    std::vector<std::string> m_received;
};

// A packet of the given kind, owned by the caller.
inline SXPacket* RawPacket(std::string const& body)
{
    return BuildPacket(
        PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, body.data(), static_cast<uint32_t>(body.size()), false);
}

inline SXPacket* NodePacket(
    uint8_t kind, std::string const& name, uint32_t id, CNODETYPES type, std::string const& body = std::string())
{
    return BuildPacket(kind, id, name.c_str(), type, 0, body.data(), static_cast<uint32_t>(body.size()), false);
}

// A type-6 message packet: never built by the library, so made by hand.
inline SXPacket* MessagePacket(std::string const& body)
{
    SXPacket* packet = RawPacket(body);
    packet->type = 6;
    return packet;
}

// Takes over the packet: the pointer is dead after the call, and only the copied bytes remain.
inline std::string PacketBytes(SXPacket* packet)
{
    std::string bytes(reinterpret_cast<char const*>(packet), packet->RawSize());
    DeletePacket(packet);
    return bytes;
}

inline uint8_t PacketType(std::string const& bytes) { return static_cast<uint8_t>(bytes[4]); }

// Copies from offset 28 up to the first zero byte, so the string must hold at least 28 bytes.
inline std::string PacketNodeName(std::string const& bytes) { return std::string(bytes.c_str() + 28); }
