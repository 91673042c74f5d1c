// A server table game, the practice files and client nodes that the server
// table's fuzz targets share.
#pragma once

#include "common/testing/quietservergame.h"
#include "db/conn/dbconn.h"
#include "db/file/userfile.h"
#include "db/record/c2dbtable.h"
#include "db/record/c2dbuser.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fuzzsupport {

// The practice files are written afresh for every input: in memory when the
// machine has a memory-backed folder.
inline char const* MemoryFolderBase() { return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp"; }

inline HostGlobals& Host()
{
    static HostGlobals host;
    return host;
}

// Four seats; a bet is an item "Bet" naming the seat; each round books a bet
// and a win for every seat with a bet and is presented.
class FuzzServerGame : public QuietServerGame<> {
public:
    FuzzServerGame()
        : QuietServerGame(false)
    {
    }
    int32_t GetSlotCount() override { return 4; }
    char const* GetTableName() override { return "Fuzz"; }
    void InitNewRound() override
    {
        for (int32_t slot = 0; slot < 4; ++slot) {
            if (CPlayerConnection* seat = GetPlayerConnection(slot))
                seat->m_playing = seat->m_user != 0 ? 1 : 0;
        }
    }
    int32_t GameHandler() override
    {
        if (m_presented) {
            m_presented = false;
            BeginNewRound();
            return 1;
        }
        m_presented = true;
        for (int32_t slot = 0; slot < 4; ++slot) {
            CPlayerConnection const* seat = GetPlayerConnection(slot);
            if (!seat || seat->m_user <= 0 || !seat->m_betFlag)
                continue;
            int32_t done = 0;
            db_DecIncUserCash(static_cast<uint32_t>(seat->m_user), xmoney(10), 1, xmoney(25), 2, done);
        }
        SetTablePresentationStart();
        return 1;
    }
    void CheckForBets() override
    {
        int32_t slot = -1;
        if (m_pTableNode->recvKCBL.GetItem("Bet", KLONG, &slot, KEND) && slot >= 0 && slot < 4)
            SetBetFlag(slot, 1);
    }
    int32_t IsBetInSlot(int32_t slot) override { return HasPlayerBet(slot); }
    void AddGameSpecData() override { m_pPlayerNode->sendKCBL.NewItem("Wheel", KLONG, 37, KEND); }
    xmoney GetPendingCash(uint32_t) override { return xmoney(10); }
    // The game's own part of a crash store: a value, a text and money.
    void StoreGame() override
    {
        SSAddLong(m_presented ? 1 : 0);
        SSAddString("wheel");
        SSAddMoney(xmoney(10));
    }
    void RestoreGame() override
    {
        m_presented = SSGetLong() != 0;
        if (char const* text = SSGetString())
            m_wheel = text;
        m_stake = SSGetMoney();
    }

    // The reconnect log, for the targets that fill it themselves.
    std::vector<std::string>& PacketLog() { return m_packetLog; }

private:
    bool m_presented { false };
    std::string m_wheel;
    xmoney m_stake;
};

inline std::unique_ptr<CCommNode> Client(char const* name)
{
    auto node = std::make_unique<CCommNode>(false, name);
    node->SetId(0);
    node->InitCommNode(CNODE_CLIENT);
    return node;
}

inline void ClearFolder()
{
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(".", error))
        std::filesystem::remove_all(entry.path(), error);
}

// Users 1, 2 and 3 with money (fixed ids, so that inputs can name them) and
// the record of table 12 in `mode`; false when the files could not be made.
inline bool MakePracticeFiles(int32_t mode)
{
    CDBConn db;
    if (db.Init() != 1)
        return false;
    // One user per opening of the file: an addition goes where the walk of
    // the opened file ends.
    for (uint32_t id = 1; id <= 3; ++id) {
        db::UserFile users;
        if (!users.Open())
            return false;
        c2dbUser user;
        user.m_id = id;
        std::snprintf(user.m_userName, sizeof user.m_userName, "user%u", static_cast<unsigned>(id));
        std::snprintf(user.m_nickName, sizeof user.m_nickName, "nick%u", static_cast<unsigned>(id));
        user.m_cash = xmoney(1000);
        users.Add(user);
        if (!users.Save())
            return false;
    }
    c2dbTable record;
    record.m_gameLink = CGameLink(12, 40, TABLE_TYPE_PLAYABLE_FIRST, 0);
    record.m_tableMode = mode;
    CGameLink link;
    int32_t result = 0;
    return db.CreateTable(&record, 0, link, result) == 1 && result == 1;
}

} // namespace fuzzsupport
