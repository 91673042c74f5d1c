#pragma once

#include "common/business/gamestartupcomm/gamestartupcommbase.h"
#include "common/business/gamestartupcomm/gamestartupparameters.h"
#include "common/player/player.h"

namespace common {

// Play for fun: the table is made in the practice database itself, all in
// Init. Acknowledges 1 and table 1 when the table is there (also when an
// earlier start made it), 0 when the practice files cannot be used.
// `player` must outlive the task.
class GameStartupCommForFun : public GameStartupCommBase {
public:
    explicit GameStartupCommForFun(GameStartupParameters const& parameters, Player const& player = Player::Instance());
    ~GameStartupCommForFun() override = default;

    bool Init() override;

    // The table every for-fun start uses.
    static constexpr int32_t kTableId = 1;

private:
    GameStartupParameters m_parameters;
    Player const& m_player;
};

} // namespace common
