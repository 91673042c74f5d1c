#pragma once

#include "common/clientupdate/gamestxtcfvmodule.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CGames;
class CResData;

namespace common {

// The process-wide list of the games the client can offer: the catalogue's
// entries that carry a game id, in game-index order, with look-ups by id and
// by module file name, and the practice-play limits of the table games read
// from each game's limit resource file. Logs go to "common.gamelist". Main
// thread only.
class GameList {
public:
    // Practice-play limits of one table game.
    struct OfflineLimit {
        int32_t minBet { 0 };
        int32_t maxBet { 0 };
        int32_t timeLimit { 0 };
    };

    static GameList& Instance();
    virtual ~GameList();
    GameList(GameList const&) = delete;
    GameList& operator=(GameList const&) = delete;

    // Reads the catalogue afresh (in the current language) and rebuilds the
    // list; false when the catalogue cannot be read. Entries handed out
    // before stay valid only until the next Load.
    bool Load();
    // Load, then, with `withLimits`, the practice limits of the table games.
    bool Init(bool withLimits);
    // Sorts the list again by game index; true.
    bool SortGameList();
    // The first game in game-index order with that id; null when there is
    // none (and for 0, which no listed game carries).
    [[nodiscard]] GamestxtCFVModule* GetModule(int gameId) const;
    // The first game whose module file name is exactly `moduleName`.
    [[nodiscard]] GamestxtCFVModule* GetModule(std::string const& moduleName) const;
    // The game's limits; zeros for a game without any.
    [[nodiscard]] OfflineLimit const& GetOfflineLimits(int gameId) const;
    // Valid until the next Load.
    [[nodiscard]] std::vector<GamestxtCFVModule*> const& GetGamesList() const { return m_games; }

protected:
    GameList();

private:
    // Reads "OfflineLimits" of the resource's data chunk; false at the first
    // step that fails.
    static bool ReadOfflineLimits(CResData& resource, int32_t& timeLimit, int32_t& minBet, int32_t& maxBet);
    bool readOfflineLimitFiles();

    std::unique_ptr<CGames> m_catalogue;
    std::vector<GamestxtCFVModule*> m_games;
    // Beside the vector so that a look-up does not walk it; holds each id's
    // first game.
    std::unordered_map<int32_t, GamestxtCFVModule*> m_byId;
    std::map<int32_t, OfflineLimit> m_offlineLimits;
};

} // namespace common
