/*
 * Runs the public and private enter and exit pairs and then two client readers over one imported
 * message, in a fixed order and with the ids a and b handed from one to the next. The host globals
 * and the table are built once and live as long as the process, so every input uses the same node.
 * Each call therefore imports its message, reads it and frees it again before returning.
 */
#include "common/table/tablebase.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A table node's received message as a peer could send it, read by the
// per-player chunk readers and the ready-made chunk readers. The first byte
// picks the chunk name the readers look for.
namespace {

HostGlobals& Host()
{
    static HostGlobals host;
    return host;
}

// The overrides are stubs with fixed answers; the readers under test are those of CTableBase. Node
// needs the table node that the constructor makes.
class FuzzTable : public CTableBase {
public:
    FuzzTable()
        : CTableBase(DEDEVOE_CLIENT, false)
    {
        m_pTableNode = std::make_unique<CCommNode>(false, "Fuzz", 1u, 0u, 0u);
    }
    int32_t Init(int32_t) override { return 1; }
    int32_t Exit() override { return 1; }
    int32_t GetSlotCount() override { return 0; }
    char const* GetTableName() override { return "Fuzz"; }
    char const* GetTableSubType() override { return "Client"; }
    int32_t CreatePlayer(int32_t, int32_t) override { return 1; }
    void DeletePlayer(int32_t) override { }
    int32_t CreateGamePlayer(int32_t, int32_t) override { return 1; }
    void DeleteGamePlayer(int32_t) override { }
    CNODETYPES GetNodeType() override { return CNODE_CLIENT; }
    void InitNewRound() override { }

    CCommNode& Node() { return *m_pTableNode; }
};

char const* const kNames[] = { "PlNode", "EnableButton", "AccountSum", "GameSpec", "" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Host();
    if (size < 1)
        return 0;
    static FuzzTable table;
    CCommNode& node = table.Node();
    std::string const text(reinterpret_cast<char const*>(data + 1), size - 1);
    node.recvKCBL.Import(text.c_str(), static_cast<int32_t>(text.size()));
    node.recvKCBL.RestartMode(data[0] & 0x80 ? 1 : 0);
    // The whole first byte takes part: 0x83 is 131, and 131 % 5 picks "EnableButton", while its
    // top bit also passes 1 to RestartMode.
    char const* const name = kNames[data[0] % std::size(kNames)];

    int32_t a = 0;
    int32_t b = 0;
    // The exit call is made only for a chunk that was really entered, which takes both a result of
    // 1 and an a other than -1.
    if (CTableBase::RecvEnterPlayerData(&node, a, b, name) == 1 && a != -1) {
        int32_t value = 0;
        node.recvKCBL.GetItem("D", KLONG, &value, KEND);
        CTableBase::RecvExitPlayerData(&node);
    }
    if (CTableBase::RecvEnterPrivatePlayerData(&node, a, b, name) == 1 && a != -1) {
        char nick[31];
        node.recvKCBL.GetItem("Nick", KSTRING, 31, nick, KEND);
        CTableBase::RecvExitPrivatePlayerData(&node);
    }
    int32_t value = 0;
    table.Client_RecvEnableButton(a, b, value);
    xmoney amount;
    table.Client_RecvAccountSum(a, b, amount);
    node.recvKCBL.Free();
    return 0;
}
