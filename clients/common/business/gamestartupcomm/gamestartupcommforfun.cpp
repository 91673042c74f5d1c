#include "common/business/gamestartupcomm/gamestartupcommforfun.h"

#include "db/conn/dbconn.h"
#include "db/record/c2dbtable.h"
#include "groundwork/log/log.h"

#include <algorithm>

static ox::log::Log const log("common.gamestartup");

namespace common {

GameStartupCommForFun::GameStartupCommForFun(GameStartupParameters const& parameters, Player const& player)
    : m_parameters(parameters)
    , m_player(player)
{
}

bool GameStartupCommForFun::Init()
{
    CDBConn database;
    database.Init();
    c2dbTable table;
    table.m_tableMode = 7;
    table.m_gameLink = CGameLink(kTableId, m_parameters.gameId, TABLE_TYPE_PLAYABLE_LAST, 1);
    uint32_t const owner = static_cast<uint32_t>(m_player.GetId());
    table.m_owner = owner;
    std::copy_n(m_parameters.tableParameters.begin(), std::size(table.m_parameters), std::begin(table.m_parameters));
    CGameLink link;
    int32_t result = 0;
    // A table left by an earlier start is answered "already exists" (carried
    // out, result 0) and is used as it is; only files that cannot be used fail.
    bool const usable = database.CreateTable(&table, owner, link, result) == 1;
    if (!usable)
        log.Error("GameStartupCommForFun::Init: Unable to create the practice table for game %d",
            static_cast<int>(m_parameters.gameId));
    SendNotificationMessage(usable ? 1 : 0, kTableId);
    EndTask();
    database.Exit();
    return true;
}

} // namespace common
