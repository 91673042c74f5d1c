// The per-player chunk framing of CTableBase and the ready-made chunks on the
// table node.
#include "common/table/tablebase.h"

#include "common/table/tableprotocol.h"
#include "groundwork/log/log.h"
#include "groundwork/money/xmoney.h"
#include "wirelink/node/commnode.h"

namespace {

ox::log::Log const log("game.general.tablebase");

// Shared by the public and private senders, which differ in the keyword; the method name serves
// the log line alone. The chunk stays open on success, so the caller has to write its items and
// then exit it.
int32_t SendEnter(CCommNode* node, int32_t a, int32_t b, char const* name, char const* keyword, char const* method)
{
    if (!node || !name) {
        log.Error("CTableBase::%s: No node or name", method);
        return 0;
    }
    // b is written before a, the reverse of the parameter order, and RecvEnter relies on that.
    // With a 2 and b 57 the chunk reads keyword, name, 57, 2.
    return node->sendKCBL.NewChunk(KSTRING, keyword, KSTRING, name, KLONG, b, KLONG, a, KEND);
}

int32_t RecvEnter(CCommNode* node, int32_t& a, int32_t& b, char const* name, char const* keyword, char const* method)
{
    // An absent chunk also returns 1, so the -1 is what tells the caller that nothing was entered.
    // Callers have to look at a before they read items or exit the chunk.
    a = -1;
    if (!node || !name) {
        log.Error("CTableBase::%s: No node or name", method);
        return 0;
    }
    CKCBL& document = node->recvKCBL;
    // The search starts from the top of the document, wherever an earlier read left off, so chunks
    // can be asked for in an order other than the one they were sent in.
    document.MainChunk();
    document.FirstItem();
    if (!document.FindSubChunk(keyword, name)) {
        // Back to the first item, so that the message's other items are
        // found whatever the document's restart mode.
        document.FirstItem();
        return 1;
    }
    // Values: keyword, name, b, a.
    if (!document.GetLong(2, &b) || !document.GetLong(3, &a)) {
        // b is read first, so it may already hold the new value when a is the number that fails.
        log.Error("CTableBase::%s: KCBL data was corrupt", method);
        return 0;
    }
    return document.EnterChunk();
}

} // namespace

int32_t CTableBase::SendEnterPlayerData(CCommNode* node, int32_t a, int32_t b, char const* name)
{
    return SendEnter(node, a, b, name, tableprotocol::kPlayerData, "SendEnterPlayerData");
}

int32_t CTableBase::SendEnterPrivatePlayerData(CCommNode* node, int32_t a, int32_t b, char const* name)
{
    return SendEnter(node, a, b, name, tableprotocol::kPrivatePlayerData, "SendEnterPrivatePlayerData");
}

// A null node gives 0 here without a log line, unlike the enter functions.
int32_t CTableBase::SendExitPlayerData(CCommNode* node) { return node ? node->sendKCBL.ExitChunk() : 0; }

int32_t CTableBase::RecvEnterPlayerData(CCommNode* node, int32_t& a, int32_t& b, char const* name)
{
    return RecvEnter(node, a, b, name, tableprotocol::kPlayerData, "RecvEnterPlayerData");
}

int32_t CTableBase::RecvEnterPrivatePlayerData(CCommNode* node, int32_t& a, int32_t& b, char const* name)
{
    return RecvEnter(node, a, b, name, tableprotocol::kPrivatePlayerData, "RecvEnterPrivatePlayerData");
}

int32_t CTableBase::RecvExitPlayerData(CCommNode* node) { return node ? node->recvKCBL.ExitChunk() : 0; }

int32_t CTableBase::Server_SendEnableButton(int32_t a, int32_t b, int32_t value)
{
    using namespace tableprotocol;
    CCommNode* const node = m_pTableNode.get();
    // The steps depend on each other, and the chain stops at the first that fails. Without a table
    // node SendEnter logs its own line before the one below.
    if (SendEnterPrivatePlayerData(node, a, b, kEnableButton)
        && node->sendKCBL.NewItem(kEnableButton, KLONG, value, KEND) && SendExitPrivatePlayerData(node))
        return 1;
    log.Error("CTableBase::Server_SendEnableButton: Writing the chunk failed (%d %d)", a, b);
    return 0;
}

int32_t CTableBase::Server_SendAccountSum(int32_t a, int32_t b, xmoney const& amount)
{
    using namespace tableprotocol;
    CCommNode* const node = m_pTableNode.get();
    // The amount goes through the variable argument list by address, where the button value goes
    // by value; the type marker before it has to match.
    if (SendEnterPrivatePlayerData(node, a, b, kAccountSum)
        && node->sendKCBL.NewItem(kAccountSum, KMONEY, &amount, KEND) && SendExitPrivatePlayerData(node))
        return 1;
    log.Error("CTableBase::Server_SendAccountSum: Writing the chunk failed (%d %d)", a, b);
    return 0;
}

namespace {

// The shared reading rule of the two ready-made chunks: a present but
// corrupt chunk counts as read, with the value untouched.
template<typename Read> int32_t RecvReadyMade(CCommNode* node, int32_t& a, int32_t& b, char const* name, Read read)
{
    // This 0 survives only without a node, since RecvEnter sets a to -1 as its first step. A
    // caller can thus tell a missing node from a missing chunk.
    a = 0;
    if (!node)
        return 0;
    // The 0 tested here also covers a chunk that was found but could not be entered.
    if (CTableBase::RecvEnterPrivatePlayerData(node, a, b, name) == 0)
        return 1;
    if (!read(node->recvKCBL))
        return 0;
    return CTableBase::RecvExitPrivatePlayerData(node) ? 1 : 0;
}

} // namespace

int32_t CTableBase::Client_RecvEnableButton(int32_t& a, int32_t& b, int32_t& value)
{
    using namespace tableprotocol;
    // The same word names the chunk and the item inside it, as in Server_SendEnableButton;
    // changing either on one side breaks the exchange.
    return RecvReadyMade(m_pTableNode.get(), a, b, kEnableButton,
        [&](CKCBL& document) { return document.GetItem(kEnableButton, KLONG, &value, KEND) != 0; });
}

int32_t CTableBase::Client_RecvAccountSum(int32_t& a, int32_t& b, xmoney& amount)
{
    using namespace tableprotocol;
    // The item is read as KMONEY straight into the caller's amount, mirroring how
    // Server_SendAccountSum writes it.
    return RecvReadyMade(m_pTableNode.get(), a, b, kAccountSum,
        [&](CKCBL& document) { return document.GetItem(kAccountSum, KMONEY, &amount, KEND) != 0; });
}
