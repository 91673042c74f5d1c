#pragma once

#include "common/business/gamestartupcomm/gamestartupcommbase.h"
#include "common/business/gamestartupcomm/gamestartupparameters.h"

namespace common {

// An instant game needs no table: Init acknowledges 1 and table 0.
class GameStartupCommForInstant : public GameStartupCommBase {
public:
    explicit GameStartupCommForInstant(GameStartupParameters const& parameters);
    ~GameStartupCommForInstant() override = default;

    bool Init() override;

private:
    GameStartupParameters m_parameters;
};

} // namespace common
