// Packets from the user process into the session's info node while every
// kind of the session waits, with timer passes between them: each packet is
// taken by one kind at most or dropped once it stood unclaimed too long, and
// the node's queue never grows beyond what arrived.
#include "common/player/player.h"
#include "groundwork/kcbl/kcbl.h"
#include "support/infonodesession.h"
#include "support/packetsplit.h"
#include "wirelink/node/commnode.h"
#include "xml/paramio/paramio.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using common::RequestKind;

// Every kind waits; the kinds whose readers live elsewhere count what they take.
class FuzzPlayer : public common::Player {
public:
    explicit FuzzPlayer(common::Connection& connection)
        : Player(connection)
    {
        for (auto const& [kind, item] : kOthers)
            Poll(kind).Bind(this, &FuzzPlayer::Other, kind);
        Poll(RequestKind::AcceptTermsAndConditions)
            .Bind(this, &FuzzPlayer::Terms, RequestKind::AcceptTermsAndConditions);
    }
    void Arm()
    {
        for (size_t i = 0; i < common::kRequestKindCount; ++i) {
            auto& poll = Poll(static_cast<RequestKind>(i));
            if (!poll.IsActive())
                poll.Start();
        }
    }
    size_t m_taken { 0 };

private:
    struct Other {
        RequestKind kind;
        char const* item;
    };
    static constexpr Other kOthers[] = {
        { RequestKind::CreateFun, "SetUserInfo" },
        { RequestKind::GetInfo, "UserInfo" },
        { RequestKind::ReferAFriend, "ReferAFriend" },
        { RequestKind::ChangePassword, "NamePassChange" },
        { RequestKind::ChangePasswordCheck, "ChangePasswordCheck" },
        { RequestKind::LostPassword, "LostPassword" },
        { RequestKind::ReconnectInfo, "ReconnectAnswer" },
        { RequestKind::StartGame, "StartGame" },
    };
    void Other()
    {
        for (auto const& [kind, item] : kOthers)
            PollInfoNode(kind, item, [this](CKCBL&) { ++m_taken; });
    }
    void Terms()
    {
        PollXml(RequestKind::AcceptTermsAndConditions, "accept_tc", [this](ParamIO& answer) {
            std::string ok;
            answer.read("accept_tc:generic_response:ok", ok);
            ++m_taken;
        });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzzsupport::InfoNodeSession<FuzzPlayer> session;
    FuzzPlayer& player = session.Player();
    CCommNode& node = session.Node();
    size_t arrived = 0;
    // The byte after each packet is the wait in seconds.
    fuzzsupport::ForEachPacket(data, size, true, [&](std::string_view packet, uint32_t wait) {
        arrived += session.Arrive(packet.data(), packet.size());
        player.Arm();
        size_t const queued = node.QueuedPackets();
        size_t const taken = player.m_taken;
        session.Pass(100 + wait * 1000);
        if (node.QueuedPackets() > queued || player.m_taken - taken > queued)
            std::abort();
    });
    if (node.QueuedPackets() > arrived)
        std::abort();
    return 0;
}
