// Packets from the user process into the session's info node while the game
// list, tournament, reconnect and game start kinds wait and the three
// real-money handshakes wait for their answers, with timer passes between
// them: numbered lists, date texts and start answers are read without a
// crash, and the node's queue never grows beyond what arrived.
#include "common/business/gamestartupcomm/gamestartupcommforreal.h"
#include "common/business/gamestartupcomm/gamestartupparameters.h"
#include "common/player/player.h"
#include "common/task/taskmanager.h"
#include "support/infonodesession.h"
#include "support/packetsplit.h"
#include "wirelink/node/commnode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using common::RequestKind;

constexpr RequestKind kKinds[] = {
    RequestKind::RecentGames,
    RequestKind::FavoriteGames,
    RequestKind::AddFavoriteGames,
    RequestKind::RemoveFavoriteGames,
    RequestKind::TournamentRegistration,
    RequestKind::TournamentWithdraw,
    RequestKind::TournamentRebuy,
    RequestKind::ReconnectInfo,
    RequestKind::CreateReconnect,
    RequestKind::DeleteReconnect,
    RequestKind::InstantReconnectInfo,
    RequestKind::StartGame,
    RequestKind::StartInstantGame,
};

class FuzzPlayer : public common::Player {
public:
    explicit FuzzPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
    void Arm()
    {
        for (RequestKind kind : kKinds)
            if (!Poll(kind).IsActive())
                Poll(kind).Start();
    }
};

// The three handshakes, each made again once it has acknowledged.
class Handshakes {
public:
    explicit Handshakes(common::Connection& connection)
        : m_connection(connection)
    {
    }
    ~Handshakes()
    {
        common::TaskManager::Instance().EndAllTasks();
        common::TaskManager::Instance().Update();
    }
    Handshakes(Handshakes const&) = delete;
    Handshakes& operator=(Handshakes const&) = delete;

    void Arm()
    {
        for (size_t i = 0; i < m_tasks.size(); ++i) {
            if (m_tasks[i] && !m_tasks[i]->IsFinished())
                continue;
            common::GameStartupParameters const parameters;
            auto* task = i == 0 ? new common::GameStartupCommForReal(parameters, m_connection)
                : i == 1        ? new common::GameStartupCommForReal(17, m_connection)
                                : new common::GameStartupCommForReal(18, "in", m_connection);
            m_tasks[i] = SmartPointer<common::GameStartupCommForReal>(task);
            common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(m_tasks[i]));
        }
    }

private:
    common::Connection& m_connection;
    std::array<SmartPointer<common::GameStartupCommForReal>, 3> m_tasks;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzzsupport::InfoNodeSession<FuzzPlayer> session;
    FuzzPlayer& player = session.Player();
    CCommNode& node = session.Node();
    {
        Handshakes handshakes(session.Connection());
        size_t arrived = 0;
        // The byte after each packet is the wait in seconds.
        fuzzsupport::ForEachPacket(data, size, true, [&](std::string_view packet, uint32_t wait) {
            arrived += session.Arrive(packet.data(), packet.size());
            player.Arm();
            handshakes.Arm();
            size_t const queued = node.QueuedPackets();
            session.Pass(100 + wait * 1000);
            common::TaskManager::Instance().Update();
            if (node.QueuedPackets() > queued)
                std::abort();
        });
        if (node.QueuedPackets() > arrived)
            std::abort();
    }
    return 0;
}
