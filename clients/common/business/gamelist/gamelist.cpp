#include "common/business/gamelist/gamelist.h"

#include "common/clientupdate/games.h"
#include "common/config/singlevaluexrs.h"
#include "groundwork/log/log.h"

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
    for (GamestxtCFVModule* game : m_catalogue->GetGames())
        if (game->GetGameid() != 0)
            m_games.push_back(game);
    // Stable, so that of two games with one index the catalogue's first stays first.
    std::stable_sort(m_games.begin(), m_games.end(),
        [](GamestxtCFVModule const* a, GamestxtCFVModule const* b) { return a->GetGameIndex() < b->GetGameIndex(); });
    m_byId.reserve(m_games.size());
    for (GamestxtCFVModule* game : m_games)
        m_byId.emplace(game->GetGameid(), game);
    return true;
}

GamestxtCFVModule* GameList::GetModule(int gameId) const
{
    auto const found = m_byId.find(gameId);
    return found == m_byId.end() ? nullptr : found->second;
}

} // namespace common
