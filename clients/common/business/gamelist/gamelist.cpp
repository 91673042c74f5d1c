/*
 * Builds the list of offered games from the catalogue and answers look-ups by id, by module name
 * and for practice limits. m_catalogue owns the entries, while m_games and m_byId hold plain
 * pointers into it, so Load replaces the three together. Sorting rebuilds the id index, and the
 * limits are read last because they walk the finished list.
 */
#include "common/business/gamelist/gamelist.h"

#include "common/clientupdate/games.h"
#include "common/config/singlevaluexrs.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

#include <algorithm>

static ox::log::Log const log("common.gamelist");

namespace common {

GameList& GameList::Instance()
{
    static GameList instance;
    return instance;
}

GameList::GameList() = default;

GameList::~GameList() = default;

bool GameList::Load()
{
    // The old entries die with their catalogue: forget them first.
    m_games.clear();
    m_byId.clear();
    auto catalogue = std::make_unique<CGames>(LanguageIsoXrs::Instance().GetLanguageIso());
    if (!catalogue->ReadGames(nullptr, 0)) {
        m_catalogue.reset();
        return log.Error("GameList::Load: Unable to read the game catalogue");
    }
    m_catalogue = std::move(catalogue);
    // Entries with id 0 stay in the catalogue but are not offered.
    for (GamestxtCFVModule* game : m_catalogue->GetGames())
        if (game->GetGameid() != 0)
            m_games.push_back(game);
    // Stable, so that of two games with one index the catalogue's first stays first.
    SortGameList();
    return true;
}

bool GameList::Init(bool withLimits)
{
    if (!Load())
        return false;
    if (withLimits)
        readOfflineLimitFiles();
    return true;
}

bool GameList::SortGameList()
{
    std::stable_sort(m_games.begin(), m_games.end(),
        [](GamestxtCFVModule const* a, GamestxtCFVModule const* b) { return a->GetGameIndex() < b->GetGameIndex(); });
    // The index holds each id's first game in the new order.
    m_byId.clear();
    m_byId.reserve(m_games.size());
    // emplace leaves an existing key alone, so with ids 7, 9, 7 the first 7 is indexed and the
    // second is found only by walking the list.
    for (GamestxtCFVModule* game : m_games)
        m_byId.emplace(game->GetGameid(), game);
    return true;
}

GamestxtCFVModule* GameList::GetModule(std::string const& moduleName) const
{
    for (GamestxtCFVModule* game : m_games)
        if (moduleName == game->GetDllmodule())
            return game;
    return nullptr;
}

GameList::OfflineLimit const& GameList::GetOfflineLimits(int gameId) const
{
    // A shared zero entry lets the method return a reference for an unknown id too.
    static OfflineLimit const none;
    auto const found = m_offlineLimits.find(gameId);
    return found == m_offlineLimits.end() ? none : found->second;
}

bool GameList::ReadOfflineLimits(CResData& resource, int32_t& timeLimit, int32_t& minBet, int32_t& maxBet)
{
    if (!resource.EnterDataChunk())
        return false;
    if (!resource.FindSubChunk("OfflineLimits") || !resource.EnterChunk())
        return false;
    // Stops at the first missing item; targets filled before it keep their values, so the caller
    // overwrites all three on failure.
    bool const read = resource.FindItem("minBet") && resource.GetLong(0, &minBet) && resource.FindItem("maxBet")
        && resource.GetLong(0, &maxBet) && resource.FindItem("timeLimit") && resource.GetLong(0, &timeLimit);
    resource.ExitChunk();
    return read;
}

bool GameList::readOfflineLimitFiles()
{
    m_offlineLimits.clear();
    for (GamestxtCFVModule const* game : m_games) {
        // Other categories, and table games with an empty limit path, get no entry, so
        // GetOfflineLimits answers zeros for them.
        if (std::string(game->GetCategory()) != "TABLEGAMES" || !*game->GetLimitpath())
            continue;
        OfflineLimit limit;
        auto resource = std::make_unique<CResData>();
        if (!resource->Load(game->GetLimitpath())
            || !ReadOfflineLimits(*resource, limit.timeLimit, limit.minBet, limit.maxBet)) {
            log.Error("readOfflineLimitFiles: Could not read limits from %s.", game->GetLimitpath());
            log.Error("readOfflineLimitFiles: setting to default: 1,1000,5400. (Only used in fun mode)");
            // In field order: minimum bet 1, maximum bet 1000, time limit 5400.
            limit = { 1, 1000, 5400 };
        }
        m_offlineLimits.emplace(game->GetGameid(), limit);
    }
    return true;
}

GamestxtCFVModule* GameList::GetModule(int gameId) const
{
    auto const found = m_byId.find(gameId);
    return found == m_byId.end() ? nullptr : found->second;
}

} // namespace common
