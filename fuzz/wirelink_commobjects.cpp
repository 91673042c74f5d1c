#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "wirelink/comm/commnodelink.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/messagereceiverremoteclient.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketbase.h"
#include "groundwork/testing/hostglobals.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Bytes of a peer go through a remote client into reassembly and dispatch,
// once in one piece and once cut into small reads. Both runs must dispatch
// the same packets, and what the client holds must stay within its bounds.

namespace {

// The peer's bytes; it outlives the socket, which the client deletes when it closes.
struct Feed {
    uint8_t const* data;
    size_t size;
    size_t at { 0 };
    [[nodiscard]] bool Drained() const { return at >= size; }
};

// A connected socket whose peer is a feed: reads hand out at most `chunk`
// bytes at a time, writes are taken whole.
class MemorySocket final : public SocketBase {
public:
    MemorySocket(Feed& feed, uint32_t chunk)
        : m_feed(feed)
        , m_chunk(chunk)
    {
    }

    bool Connecting() const override { return false; }
    bool Connected() const override { return !m_closed; }
    bool Recv(char* buffer, uint32_t& length, uint32_t maximum) override
    {
        if (m_closed)
            return false;
        if (!buffer || length >= maximum || m_feed.Drained())
            return true;
        size_t const take = std::min<size_t>({ maximum - length, m_feed.size - m_feed.at, m_chunk });
        std::memcpy(buffer + length, m_feed.data + m_feed.at, take);
        m_feed.at += take;
        length += static_cast<uint32_t>(take);
        return true;
    }
    bool Send(char const* buffer, uint32_t& length, uint32_t maximum) override
    {
        if (m_closed)
            return false;
        if (buffer && length < maximum)
            length = maximum;
        return true;
    }
    void Close(bool) override { m_closed = true; }
    bool SetNonBlocked() override { return true; }

private:
    Feed& m_feed;
    uint32_t m_chunk;
    bool m_closed { false };
};

class Node final : public CCommNodeLink {
public:
    uint32_t GetId() const override { return 1; }
    char const* GetName() const override { return "N"; }
    CNODETYPES GetType() const override { return CNODE_ANY; }
    CCommBase const* GetOnlyRegisterWith() const override { return nullptr; }
    bool AddCommObject(CCommBase*) override { return true; }
    void DeleteCommObject(CCommBase*) override { }
    bool RecvIncomingFromComm(SXPacket* packet) override { return packet->RawSize() % 2 == 0; }
};

bool Record(SXPacket* packet, SXPacketCNode*, bool&, void* user)
{
    static_cast<std::vector<std::string>*>(user)->emplace_back(
        reinterpret_cast<char const*>(packet), packet->RawSize());
    return true;
}

// Notes whether a bound closed the connection: when packets still waited to
// be dispatched, that point depends on how the reads were cut.
class BoundSink final : public ox::log::Sink {
public:
    void Write(ox::log::Level, std::string const&, std::string const& text) override
    {
        if (text.find(" is full") != std::string::npos || text.find("Too many") != std::string::npos)
            m_hit = true;
    }
    bool m_hit { false };
};

BoundSink s_boundSink;

struct Outcome {
    std::vector<std::string> dispatched;
    bool hitBound { false };
};

Outcome Run(uint8_t const* data, size_t size, uint32_t chunk)
{
    Outcome outcome;
    CommLimits limits;
    limits.maxQueueBytes = 64 * 1024;
    limits.maxQueuePackets = 64;
    limits.maxOtherSideNodes = 16;
    limits.maxPacketSize = 8 * 1024;

    Node node;
    CCommRemoteClient client;
    client.SetPacketTypes(true, true);
    client.SetLimits(limits);
    client.AddPacketCallbackRecv(Record, &outcome.dispatched);
    MessageReceiverRemoteClient receiver(&client);
    Feed feed { data, size };
    SocketBase* socket = new MemorySocket(feed, chunk);
    if (!client.SetConnectFromSocket(socket, false) || !client.RegisterCommNode(&node))
        std::abort();

    size_t last = SIZE_MAX;
    for (int pass = 0; pass < 100000 && client.IsConnected(); ++pass) {
        client.Handler();
        if (client.QueuedRecvPackets() > limits.maxQueuePackets || client.QueuedRecvBytes() > limits.maxQueueBytes
            || client.NumOtherSideNodes() > limits.maxOtherSideNodes || receiver.NumPackets() > limits.maxQueuePackets
            || receiver.NumBytes() > limits.maxQueueBytes)
            std::abort();
        size_t const now = outcome.dispatched.size() * 65537 + client.QueuedRecvPackets();
        if (feed.Drained() && now == last)
            break;
        last = now;
    }
    outcome.hitBound = s_boundSink.m_hit;
    s_boundSink.m_hit = false;
    client.UnregisterCommNode(&node);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    ox::log::SetSink(&s_boundSink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    uint32_t const chunk = 1 + data[0] % 13;
    Outcome const whole = Run(data + 1, size - 1, 0xFFFFFFFFu);
    Outcome const split = Run(data + 1, size - 1, chunk);
    if (!whole.hitBound && !split.hitBound && whole.dispatched != split.dispatched)
        std::abort();
    return 0;
}
