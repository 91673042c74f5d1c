// The client session as the info-node fuzz targets drive it: a connection
// whose info node exists without a server, a player on it, packets from the
// user process put on the node as they would arrive, and passes of the
// session's clock. A fresh session per input, so that every finding replays
// from its input alone.
#pragma once

#include "common/connection/connection.h"
#include "common/player/player.h"
#include "common/sessiontesting/infonodeconnection.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/system/clock.h"
#include "timer/alarm/timer.h"
#include "wirelink/node/commnode.h"
#include "wirelink/packet/sxpacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace fuzzsupport {

// `PlayerT` is a common::Player made from a connection, usually one that
// starts the polls an input should meet.
template<typename PlayerT> class InfoNodeSession {
public:
    InfoNodeSession()
    {
        Node().recvKCBL.RestartMode(1);
        m_player.Init("EUR", "en", "DIDIRU", "Software\\Didiru", "dd");
    }
    ~InfoNodeSession()
    {
        // What the input posted goes before the next input, as a client's
        // frame delivers it; left queued it would pile up over the run.
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    InfoNodeSession(InfoNodeSession const&) = delete;
    InfoNodeSession& operator=(InfoNodeSession const&) = delete;

    [[nodiscard]] common::Connection& Connection() { return m_connection; }
    [[nodiscard]] PlayerT& Player() { return m_player; }
    [[nodiscard]] CCommNode& Node() { return *m_connection.GetInfoNode(); }

    // Puts the packet on the node as if it came from the user process; how
    // many packets that queued (0 or 1).
    size_t Arrive(char const* data, size_t size)
    {
        SXPacket* packet
            = BuildPacket(PACKET_TYPE_CNODE, 1, "InfoNode", CNODE_SERVER, 0, data, static_cast<uint32_t>(size), true);
        size_t const before = Node().QueuedPackets();
        size_t arrived = 0;
        if (packet && Node().RecvIncomingFromComm(packet))
            arrived = Node().QueuedPackets() - before;
        DeletePacket(packet);
        return arrived;
    }

    // Moves the clock on by `ms` and runs one pass: the timers (the answer
    // polls), then the session's own tick, then the posted messages.
    void Pass(uint32_t ms)
    {
        // Only forward: the clock of the whole run.
        static uint32_t offset = 0;
        offset += ms;
        platform::SetClockOffsetForTesting(offset);
        timer::Timer::Instance().Tick(::Tick(true));
        m_player.Tick();
        msgcoord::Coordinator::Instance().ProcessQueue();
    }

private:
    // The host's globals live as long as the process, made before the first
    // session's connection.
    struct Host {
        Host() { static HostGlobals const globals; }
    };

    Host m_host;
    InfoNodeConnection m_connection;
    PlayerT m_player { m_connection };
};

} // namespace fuzzsupport
