/*
 * Copies, orders and compares catalogue entries and turns the game type's text into its number.
 * CGames::AddSorted uses the two operators to find an entry's place and to detect duplicates.
 */
#include "common/clientupdate/gamestxtcfvmodule.h"

#include "groundwork/log/log.h"

#include <cstring>

namespace {
ox::log::Log const log("clientupdate.modstatus");
} // namespace

// Members left out of this list, such as the game index, history path and practice resources,
// start with their defaults. The show name is taken through its getter, so a copy of a game
// without one holds the module name as a show name of its own.
GamestxtCFVModule::GamestxtCFVModule(GamestxtCFVModule const& other)
    : CFVModule(other)
    , m_order(other.m_order)
    , m_defaultInst(other.m_defaultInst)
    , m_showName(other.GetShowName())
    , m_clientLibrary(other.m_clientLibrary)
    , m_resourcePath(other.m_resourcePath)
    , m_limitPath(other.m_limitPath)
    , m_submenuId(other.m_submenuId)
    , m_gameType(other.m_gameType)
    , m_gameId(other.m_gameId)
    , m_tableType(other.m_tableType)
    , m_seats(other.m_seats)
    , m_singlePreview(other.m_singlePreview)
    , m_multiPreview(other.m_multiPreview)
    , m_singleJoin(other.m_singleJoin)
    , m_multiJoin(other.m_multiJoin)
    , m_multiJoinRoot(other.m_multiJoinRoot)
    , m_category(other.m_category)
    , m_jackpots(other.m_jackpots)
{
    SetGameMenuClickDontUseJoinTable(other.GetGameMenuClickDontUseJoinTable());
}

bool GamestxtCFVModule::operator<(GamestxtCFVModule const& other) const
{
    bool const forced = GetModForceDownload() != 0;
    bool const otherForced = other.GetModForceDownload() != 0;
    if (forced != otherForced)
        return forced;
    // Equal order and equal name also give true, so AddSorted places a new entry ahead of its
    // equal; Resort counts on this.
    if (m_order == other.m_order)
        return std::strcmp(GetModName(), other.GetModName()) <= 0;
    // Orders 2, 0, 1 sort as 0, 1, 2, with 0 standing for "none given".
    if (m_order == 0)
        return true;
    if (other.m_order == 0)
        return false;
    return m_order < other.m_order;
}

bool GamestxtCFVModule::operator==(GamestxtCFVModule const& other) const
{
    if (CFVModule::operator==(other))
        return true;
    // A new entry has the id 0. Without the tests for zero, two games not yet described would pass
    // for the same one and AddSorted would delete the second.
    return m_gameId != 0 && m_gameId == other.m_gameId && m_tableType != 0 && m_tableType == other.m_tableType;
}

void GamestxtCFVModule::SetGameType(char const* text)
{
    // The comparison is exact, including case. Null takes the error branch, and the type set
    // before stays.
    if (text && std::strcmp(text, "TABLEGAME") == 0)
        m_gameType = GAMETYPE_TABLEGAME;
    else if (text && std::strcmp(text, "MACHINEGAME") == 0)
        m_gameType = GAMETYPE_MACHINEGAME;
    else
        log.Error("GamestxtCFVModule::SetGameType() - Unsupported GameType!");
}
