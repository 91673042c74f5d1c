#pragma once

#include "common/clientupdate/gamestxtcfvmodule.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class CGames;

namespace common {

// The process-wide list of the games the client can offer: the catalogue's
// entries that carry a game id, in game-index order. Main thread only.
class GameList {
public:
    static GameList& Instance();
    virtual ~GameList();
    GameList(GameList const&) = delete;
    GameList& operator=(GameList const&) = delete;

    // Reads the catalogue afresh (in the current language) and rebuilds the
    // list; false when the catalogue cannot be read. Entries handed out
    // before stay valid only until the next Load.
    bool Load();
    // The first game in game-index order with that id; null when there is
    // none (and for 0, which no listed game carries).
    [[nodiscard]] GamestxtCFVModule* GetModule(int gameId) const;
    // Valid until the next Load.
    [[nodiscard]] std::vector<GamestxtCFVModule*> const& GetGamesList() const { return m_games; }

protected:
    GameList();

private:
    std::unique_ptr<CGames> m_catalogue;
    std::vector<GamestxtCFVModule*> m_games;
    // Beside the vector so that a look-up does not walk it; holds each id's
    // first game.
    std::unordered_map<int32_t, GamestxtCFVModule*> m_byId;
};

} // namespace common
