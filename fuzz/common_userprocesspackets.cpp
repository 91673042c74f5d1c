// What user processes send a listening server table: raw packets (pings,
// "ClientID", "RequestInvite", anything) and node packets, from connections
// identified or not, through the receive hook of each connection as its comm
// object runs it. A node packet the hook keeps reaches the table's nodes, and
// a handler pass follows, so that the requests left in it are read. One
// thread, local delivery, the practice files made afresh for every input.
//
// Input: a first byte of settings (table mode, whether the two connections
// start identified as users 1 and 2, the table owner, a pending join request
// of user 3), then records of [head byte][length byte][that many bytes]. The
// head picks raw or node packet, the connection, the node's name and type;
// with its top bit set the bytes are a whole packet block instead (its size
// field set to the block's length). The practice users have ids 1, 2 and 3.
//
// Checked: a connection that is nobody's passes no node packet on, and what
// passes from an identified one holds no other user's private chunk where it
// reads.
#include "support/scratchfolder.h"
#include "support/servertablegame.h"

#include "common/servertable/playerdatafilter.h"
#include "common/servertable/userprocessconnection.h"
#include "common/table/tableprotocol.h"
#include "groundwork/kcbl/kcbl.h"
#include "wirelink/comm/packetlist.h"
#include "wirelink/packet/sxpacket.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

using namespace fuzzsupport;

namespace {

// The table's nodes, in the order a record's head names them.
class ListeningGame : public FuzzServerGame {
public:
    std::array<CCommNode*, 6> Nodes() const
    {
        return { m_pSlotAllocNode.get(), m_pTableNode.get(), m_pPlayerNode.get(), m_pPlayerHistoryRequestNode.get(),
            m_pSlotStatusNode.get(), m_pJackpotUpdateNode.get() };
    }
};

// The last two: a name the table does not have, and the table node under another id.
char const* const kNames[]
    = { "Fuzz:slotAllocNode_12", "Fuzz_12", "Fuzz:playerNode_12", "Fuzz:playerhistoryRequestNode_12",
          "Fuzz:slotStatusNode_12", "Fuzz:jackpotUpdateNode_12", "Fuzz:otherNode_12", "Fuzz_12" };

// The payload of a node packet, as the hook leaves it; false when the packet
// does not read as one.
bool Payload(SXPacket* packet, char*& data, uint32_t& length)
{
    auto* node = static_cast<SXPacketCNode*>(packet);
    uint32_t size = 0;
    uint32_t header = 0;
    void* start = nullptr;
    if (!node->GetPacketSize(size) || !node->GetFullNodeHeaderSize(header) || header > size
        || !node->GetNodeDataPtr(start))
        return false;
    data = static_cast<char*>(start);
    length = size - header;
    return true;
}

void CheckNoForeignPrivateChunk(SXPacket* packet, uint32_t user)
{
    char* data = nullptr;
    uint32_t length = 0;
    if (!Payload(packet, data, length))
        return;
    CKCBL document;
    if (!document.Import(data, static_cast<int32_t>(length)))
        return;
    RemovePlayerDataChunks(document, [&](char const* kind, uint32_t const* id) {
        if (strcasecmp(kind, tableprotocol::kPrivatePlayerData) == 0 && (!id || *id != user))
            __builtin_trap();
        return false;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    Host();
    static std::string const folder = EnterScratchFolder("common_userprocesspackets", MemoryFolderBase());
    ClearFolder();
    uint8_t const settings = data[0];
    int32_t const modes[] = { 3, 7, 5, 4 };
    if (!MakePracticeFiles(modes[settings & 3]))
        __builtin_trap();

    FakeClock clock;
    std::vector<std::unique_ptr<CCommNode>> clients;
    for (int index = 0; index < 6; ++index)
        clients.push_back(Client(kNames[index]));
    {
        ListeningGame table;
        table.SetBetTimeout(3);
        if (table.InitTable(CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0)) {
            if ((settings >> 3) & 1)
                table.SetTableOwner(1);
            if ((settings >> 4) & 1)
                table.SetRequestId(3);
            // The connections' records, as the accept hook makes them; they
            // never connect, so the table's own pass leaves them alone.
            std::unique_ptr<UserProcessConnection> connections[2];
            for (uint32_t index = 0; index < 2; ++index) {
                connections[index] = std::make_unique<UserProcessConnection>(&table);
                if ((settings >> 2) & 1)
                    connections[index]->m_user = index + 1;
            }
            std::array<CCommNode*, 6> const nodes = table.Nodes();
            bool running = true;
            size_t at = 1;
            while (running && at + 2 <= size) {
                uint8_t const head = data[at];
                size_t const length = std::min<size_t>(data[at + 1], size - at - 2);
                char const* bytes = reinterpret_cast<char const*>(data + at + 2);
                at += 2 + length;
                UserProcessConnection& connection = *connections[(head >> 1) & 1];

                std::vector<uint8_t> block;
                PacketPtr built;
                SXPacket* packet = nullptr;
                if (head & 0x80) {
                    block.assign(bytes, bytes + length);
                    if (block.size() < SXPacket::kHeaderSize)
                        continue;
                    auto const blockSize = static_cast<uint32_t>(block.size());
                    block[8] = static_cast<uint8_t>(blockSize >> 24);
                    block[9] = static_cast<uint8_t>(blockSize >> 16);
                    block[10] = static_cast<uint8_t>(blockSize >> 8);
                    block[11] = static_cast<uint8_t>(blockSize);
                    packet = reinterpret_cast<SXPacket*>(block.data());
                } else if (head & 1) {
                    built.reset(BuildPacket(
                        PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, bytes, static_cast<uint32_t>(length), false));
                    packet = built.get();
                } else {
                    uint32_t const nameIndex = (head >> 2) & 7;
                    built.reset(BuildPacket(PACKET_TYPE_CNODE, nameIndex == 7 ? 1 : 0, kNames[nameIndex],
                        static_cast<CNODETYPES>((head >> 5) & 3), 0, bytes, static_cast<uint32_t>(length), false));
                    packet = built.get();
                }
                if (!packet)
                    continue;

                uint32_t const sender = connection.m_user;
                bool keep = true;
                bool const handled = CServerTableBase::RecvPacketCallback(
                    packet, static_cast<SXPacketCNode*>(packet), keep, &connection);
                uint8_t type = 0;
                if (handled && keep && packet->GetPacketType(type) && type == PACKET_TYPE_CNODE) {
                    if (sender == 0)
                        __builtin_trap();
                    CheckNoForeignPrivateChunk(packet, sender);
                    for (CCommNode* node : nodes)
                        (void)node->RecvIncomingFromComm(packet);
                }
                clock.Advance(1000);
                running = table.ServerHandler() != 0;
                for (auto& client : clients) {
                    while (client->IsDataAvailable(true) && client->RecvKCBLPacket())
                        client->RecvKCBLFree();
                }
            }
            table.ExitTable();
        }
    }
    return 0;
}
