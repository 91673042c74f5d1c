#pragma once

#include "groundwork/dynlib/dynamiclibrary.h"
#include "groundwork/value/gamelink.h"

#include <cstdint>

class CCommNode;

// Loads the player-history plug-in "tallyroll" (from the program folder,
// with the host's globals handed over) and drives its C entry points:
// "Init"(node, player id, game link) -> non-zero on success, "Handler"() ->
// 0 when the plug-in is done, "Exit"() -> its result. Results are 1 for
// success and 0 for failure after one line on "game.general.playerhistory".
class CPlayerHistoryDll : public CDynamicLibrary {
public:
    CPlayerHistoryDll() = default;
    // Calls Exit.
    ~CPlayerHistoryDll() override;
    CPlayerHistoryDll(CPlayerHistoryDll const&) = delete;
    CPlayerHistoryDll& operator=(CPlayerHistoryDll const&) = delete;

    // Loads the plug-in first when none is held. `node` and `link` must stay
    // valid while the plug-in runs.
    virtual int32_t Init(CCommNode* node, int32_t playerId, CGameLink& link);
    virtual int32_t Handler();
    // Calls the plug-in's "Exit" and closes it; its result, 0 without one.
    virtual int32_t Exit();

    // 1 when the plug-in is held with all three entry points.
    int32_t LoadDll();

private:
    using InitFunction = int32_t (*)(CCommNode* node, int32_t playerId, CGameLink& link);
    using HandlerFunction = int32_t (*)();
    using ExitFunction = int32_t (*)();

    InitFunction m_init { nullptr };
    HandlerFunction m_handler { nullptr };
    ExitFunction m_exit { nullptr };
};
