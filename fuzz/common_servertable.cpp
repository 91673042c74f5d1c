// What players' clients send a server table, on the slot allocation, table,
// player and history nodes, each followed by two passes of ServerHandler
// while the clock moves on: every reader of a table's nodes, its seats, its
// player-node requests and its round cycle. One thread, local delivery, the
// practice files made afresh for every input in a folder of the target's own.
//
// Input: a first byte of settings (table mode, bet time, solo and exclusive
// play), then records of [node byte][clock byte][length byte][that many bytes
// of KCBL text]. The clock moves by the clock byte times 250 ms before the
// record is sent. The practice users have ids 1, 2 and 3.
#include "support/scratchfolder.h"
#include "support/servertablegame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    Host();
    static std::string const folder = fuzzsupport::EnterScratchFolder("common_servertable", MemoryFolderBase());
    ClearFolder();
    uint8_t const settings = data[0];
    int32_t const modes[] = { 3, 7, 5, 4 };
    if (!MakePracticeFiles(modes[settings & 3]))
        __builtin_trap();

    FakeClock clock;
    std::vector<std::unique_ptr<CCommNode>> clients;
    // The nodes a record picks, then the ones that only take the table's messages.
    for (char const* name : { "Fuzz:slotAllocNode_12", "Fuzz_12", "Fuzz:playerNode_12",
             "Fuzz:playerhistoryRequestNode_12", "Fuzz:slotStatusNode_12", "Fuzz:jackpotUpdateNode_12" })
        clients.push_back(Client(name));
    {
        FuzzServerGame table;
        table.SetBetTimeout((settings >> 2) & 1 ? 20 : 3);
        table.SetSoloMode((settings >> 3) & 1);
        table.SetExclusive((settings >> 4) & 1);
        table.SetMaxTimeOuts(1 + ((settings >> 5) & 3));
        table.SetReservedTimeOut(5000);
        if (table.InitTable(CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0)) {
            bool running = true;
            size_t at = 1;
            while (running && at + 3 <= size) {
                CCommNode& node = *clients[data[at] % 4];
                clock.Advance(250u * data[at + 1]);
                size_t const length = std::min<size_t>(data[at + 2], size - at - 3);
                std::string const text(reinterpret_cast<char const*>(data + at + 3), length);
                at += 3 + length;
                if (node.SendInit() && node.sendKCBL.Import(text.c_str(), static_cast<int32_t>(text.size())))
                    node.SendKCBLPacket(false);
                for (int pass = 0; pass < 2 && running; ++pass)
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
