// Wallet, rewards, integration and protection answers into the session's
// info node while those kinds wait. The first byte of each packet picks the
// answer it poses as; the rest is its body: KCBL text after the answer
// item, or the inside of an integration answer's XML tree. Properties: no
// crash, the queue never grows beyond what arrived, and the reward lists
// never hold more records than the packet had items.
#include "common/player/player.h"
#include "groundwork/kcbl/kcbl.h"
#include "support/infonodesession.h"
#include "support/packetsplit.h"
#include "wirelink/node/commnode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using common::RequestKind;

class FuzzPlayer : public common::Player {
public:
    explicit FuzzPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
    void Arm()
    {
        for (RequestKind const kind : kKinds) {
            auto& poll = Poll(kind);
            if (!poll.IsActive())
                poll.Start();
        }
    }
    static constexpr RequestKind kKinds[] = { RequestKind::BalanceInfo, RequestKind::PLXGetBalanceInfo,
        RequestKind::PLXGetGameBalance, RequestKind::PLXTransferToGameSession, RequestKind::PLXTransferFromGameSession,
        RequestKind::PLXEndGameSession, RequestKind::PLXGetTransferMaxBuyIn, RequestKind::PLXSetTransferMaxBuyIn,
        RequestKind::PLXGetSessionURL, RequestKind::PLXGetURL, RequestKind::PLXGetRewards,
        RequestKind::GetCashierChatConfiguration, RequestKind::PLXGetAuthenticationToken,
        RequestKind::PLXGetGameClientUID, RequestKind::IntegrationGeneralInfo,
        RequestKind::IntegrationBalanceInUserCurrency, RequestKind::IntegrationCredit, RequestKind::IntegrationDebit,
        RequestKind::IntegrationSaveTransfer, RequestKind::IntegrationSportsBookURL, RequestKind::PPSettings,
        RequestKind::PPSetNewLimits, RequestKind::PPSetNewSessionLimit, RequestKind::PPSetNewRealityCheck,
        RequestKind::PPNumSelfExclusions, RequestKind::PPLimitedSelfExclusionAvailable,
        RequestKind::PPSetSelfExcluded };
};

char const* const kItems[] = { "BalanceInfo", "PLXGetBalanceInfo", "PLXGetGameBalance", "PLXTransferToGameSession",
    "PLXTransferFromGameSession", "PLXEndGameSession", "PLXGetTransferMaxBuyIn", "PLXSetTransferMaxBuyIn",
    "PLXGetSessionURL", "PLXGetURL", "PLXGetRewards", "GetCashierChatConfiguration", "PLXGetAuthenticationToken",
    "PLXGetGameClientUID", "PPGetSettings", "PPSetNewLimits", "PPSetNewSessionLimit", "PPSetNewRealityCheck",
    "PPGetNumSelfExclusions", "PPLimitedSelfExclusionAvailable", "PPSetSelfExcluded" };
char const* const kRoots[]
    = { "generalinfo", "balanceresp", "creditresponse", "debitresponse", "savetransfer", "sportsbook", "userquit" };
constexpr size_t kItemCount = sizeof(kItems) / sizeof(kItems[0]);
constexpr size_t kRootCount = sizeof(kRoots) / sizeof(kRoots[0]);

std::string Packet(uint8_t pick, std::string const& body)
{
    size_t const choice = pick % (kItemCount + kRootCount);
    if (choice < kItemCount)
        return std::string(kItems[choice]) + " = " + body;
    std::string const root = kRoots[choice - kItemCount];
    CKCBL packet;
    packet.NewItem("XML", KSTRING,
        "<" + root + "><generic_response><userid>1</userid><ok>1</ok></generic_response>" + body + "</" + root + ">",
        KEND);
    return packet.ExportString();
}

size_t Items(std::string const& text)
{
    CKCBL document;
    if (!document.Import(text.c_str(), static_cast<int32_t>(text.size())))
        return 0;
    size_t items = 0;
    document.MainChunk();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0))
        ++items;
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    fuzzsupport::InfoNodeSession<FuzzPlayer> session;
    FuzzPlayer& player = session.Player();
    CCommNode& node = session.Node();
    size_t arrived = 0;
    // A packet's first byte picks the answer.
    fuzzsupport::ForEachPacket(data, size, false, [&](std::string_view body, uint8_t) {
        std::string const text
            = Packet(body.empty() ? 0 : static_cast<uint8_t>(body[0]), std::string(body.substr(body.empty() ? 0 : 1)));
        size_t const items = Items(text);
        arrived += session.Arrive(text.c_str(), text.size());

        player.Arm();
        common::Rewards const& rewards = *player.PLXGetRewards();
        size_t const records = rewards.GetBonusBags().size() + rewards.GetPendingBonusBags().size();
        size_t const queued = node.QueuedPackets();
        session.Pass(100);
        if (node.QueuedPackets() > queued)
            std::abort();
        // A packet read in this pass adds at most one record per item.
        if (rewards.GetBonusBags().size() + rewards.GetPendingBonusBags().size() > records + items)
            std::abort();
    });
    if (node.QueuedPackets() > arrived)
        std::abort();
    return 0;
}
