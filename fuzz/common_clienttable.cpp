/*
 * Runs a client table against peers in the same process that send it whatever the input spells
 * out. The peers and the time server are set up first, then the table starts with the matching
 * name and ids, and the loop turns one record at a time into a packet and a pass. It ends when the
 * input runs out or ClientHandler returns 0.
 */
#include "common/table/clienttablebase.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"
#include "wirelink/node/timediffserver.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Packets a server could send to a client table, on the table, slot
// allocation, slot status, player and reconnect nodes, each followed by a
// pass of ClientHandler; one thread, local delivery, a bot table (no boxes).
// Input: records of [node byte][length byte][that many bytes of KCBL text].
namespace {

// Built on the first input and kept for all later ones in the process.
HostGlobals& Host()
{
    static HostGlobals host;
    return host;
}

// Answers the base's hooks with constants, so that the work done on a packet is the base's own.
// Only IsSeated follows the table's state.
class FuzzClientTable : public CClientTableBase {
public:
    int32_t GetSlotCount() override { return 4; }
    char const* GetTableName() override { return "Fuzz"; }
    int32_t CreateGamePlayer(int32_t, int32_t) override { return 1; }
    void DeleteGamePlayer(int32_t) override { }
    void InitNewRound() override { }
    int32_t InitClient() override { return 1; }
    int32_t ExitClient() override { return 1; }
    int32_t GameOperation1() override { return 0; }
    int32_t GameOperation2() override { return 0; }
    int32_t GameOperation3() override { return 0; }
    int32_t GameOperation4() override { return 0; }
    int32_t GameOperation5() override { return 0; }
    int32_t GameOperation6() override { return 0; }
    int32_t GameOperation7() override { return 0; }
    int32_t GameOperation8() override { return 0; }
    void HandleNewRoundTime(int32_t, int32_t) override { }
    void PlayerStatusChanged() override { }
    int32_t GameStateHandler() override { return 1; }
    int32_t WaitingHandler() override { return 1; }
    void BetTimeout() override { }
    int32_t RecvTableInfo() override { return 1; }
    int32_t ParseGameSpec() override { return 1; }
    void SlotDeallocated(int32_t, int32_t, int32_t) override { }
    void HandleAlloc(int32_t, int32_t, int32_t) override { }
    int32_t HandleBet() override { return 1; }
    void TimeLeftTick(int32_t) override { }
    int32_t CheckBetData() override { return 1; }
    void ReconnectEnded() override { }
    int32_t IsSeated() override { return HaveSlot(); }
    int32_t EnableSlotAllocButtons() override { return 1; }
    void DisableSlotAllocButtons() override { }
    void ShowGameWindow(bool) override { }
    void MsgBoxButtonPressed() override { }
};

std::unique_ptr<CCommNode> Peer(char const* name, uint32_t id)
{
    auto node = std::make_unique<CCommNode>(false, name);
    node->SetId(id);
    node->InitCommNode(CNODE_SERVER);
    return node;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Host();
    std::vector<std::unique_ptr<CCommNode>> peers;
    peers.push_back(Peer("Fuzz_12", 0));
    peers.push_back(Peer("Fuzz:slotAllocNode_12", 0));
    peers.push_back(Peer("Fuzz:slotStatusNode_12", 0));
    peers.push_back(Peer("Fuzz:playerNode_12", 0));
    // Shares the first peer's name and differs only in its id, 7, which is also the playerId
    // below.
    peers.push_back(Peer("Fuzz_12", 7));
    CTimeDiffServer timeServer("Fuzz", ":timeDiff", 12, 0, 0, false);
    timeServer.SetId(7);
    timeServer.Init();
    {
        // The inner scope destroys the table before the time server and the peers.
        FuzzClientTable table;
        table.SetBotMode(1);
        TGameParameters params;
        params.playerId = 7;
        params.gameLink = CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0);
        // The input's parity picks the second argument: 8 for an odd size, 0 for an even one.
        if (table.InitializeCasinoClient(params, (size & 1) ? 8 : 0)) {
            bool running = true;
            size_t at = 0;
            while (running && at + 2 <= size) {
                // Modulo lets any byte name a peer: 7 picks index 2, the slot status node.
                size_t const peer = data[at] % peers.size();
                // Cut to the bytes left: with 10 bytes in all, a first record that claims 200 gets
                // 8.
                size_t const length = std::min<size_t>(data[at + 1], size - at - 2);
                std::string const text(reinterpret_cast<char const*>(data + at + 2), length);
                at += 2 + length;
                CCommNode& node = *peers[peer];
                // Text that Import refuses sends nothing, but the table still gets its pass.
                if (node.SendInit() && node.sendKCBL.Import(text.c_str(), static_cast<int32_t>(text.size())))
                    node.SendKCBLPacket(true);
                running = table.ClientHandler() != 0;
                timeServer.Handler();
            }
            // Called only when the input ran out first; after ClientHandler has returned 0 the
            // table is just destroyed.
            if (running)
                table.ExitTable();
        }
    }
    return 0;
}
