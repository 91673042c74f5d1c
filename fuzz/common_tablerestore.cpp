// A crash's var store as the database hands it back to a table started in
// restore mode: the returning user's reconnect request reads the seats, the
// per-seat arrays, the table's values and the game's own; his
// "ReconnectEnd" reads the time-out and the states; then the round cycle
// runs from there while the clock moves on. One thread, local delivery, the
// practice files made afresh for every input.
//
// Input: a first byte of settings (table mode, exclusive play, whether a
// small reconnect log is stored too), then the var store's bytes. The
// returning user is user 1.
#include "support/scratchfolder.h"
#include "support/servertablegame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace fuzzsupport;

namespace {

bool Send(CCommNode& node, char const* text)
{
    return node.SendInit() && node.sendKCBL.Import(text, static_cast<int32_t>(std::char_traits<char>::length(text)))
        && node.SendKCBLPacket(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    Host();
    static std::string const folder = EnterScratchFolder("common_tablerestore", MemoryFolderBase());
    ClearFolder();
    uint8_t const settings = data[0];
    int32_t const modes[] = { 7, 3, 5, 4 };
    if (!MakePracticeFiles(modes[settings & 3]))
        __builtin_trap();
    {
        CDBConn db;
        int32_t status = 0;
        if (db.Init() != 1 || !db.WriteRaw(1, 12, "varStore", 0, data + 1, static_cast<uint32_t>(size - 1), status))
            __builtin_trap();
        if ((settings >> 3) & 1) {
            char const* const log[] = { "ChangeClientState = 2\n", "{ = PrivatePlayerData, Cards, 1, 0\n Card = 7\n}\n",
                "{ = PlayerData, Seat, 2\n Bet = 5\n}\n" };
            uint32_t key = 6;
            for (char const* packet : log)
                db.WriteRaw(1, 12, "reconnectLog", key++, packet, static_cast<uint32_t>(std::strlen(packet)), status);
        }
    }

    FakeClock clock;
    auto slotAlloc = Client("Fuzz:slotAllocNode_12");
    auto tableNode = Client("Fuzz_12");
    std::vector<std::unique_ptr<CCommNode>> listeners;
    for (char const* name : { "Fuzz:playerNode_12", "Fuzz:slotStatusNode_12", "Fuzz:jackpotUpdateNode_12",
             "Fuzz:playerhistoryRequestNode_12" })
        listeners.push_back(Client(name));
    auto drain = [&] {
        for (CCommNode* node : { slotAlloc.get(), tableNode.get() })
            while (node->IsDataAvailable(true) && node->RecvKCBLPacket())
                node->RecvKCBLFree();
        for (auto& node : listeners)
            while (node->IsDataAvailable(true) && node->RecvKCBLPacket())
                node->RecvKCBLFree();
    };
    {
        FuzzServerGame table;
        table.SetBetTimeout(20);
        table.SetExclusive((settings >> 2) & 1);
        table.SetReserveId(1);
        table.SetRestoreMode(1);
        if (table.InitTable(CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0)) {
            bool running = Send(*slotAlloc, "RequestReconnect\nId = 1\n") && table.ServerHandler() != 0;
            drain();
            running = running && Send(*tableNode, "ReconnectEnd\n");
            for (int pass = 0; pass < 12 && running; ++pass) {
                running = table.ServerHandler() != 0;
                drain();
                clock.Advance(5000);
            }
            table.ExitTable();
        }
    }
    return 0;
}
