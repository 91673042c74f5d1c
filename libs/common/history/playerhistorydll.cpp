/*
 * Binds three functions of a plug-in library and forwards calls to them. LoadDll gives the library
 * up unless all three are found, Init loads it on demand, and Exit clears the pointers before
 * closing the library, since they would otherwise point into unloaded code.
 */
#include "common/history/playerhistorydll.h"

#include "groundwork/log/log.h"

namespace {
ox::log::Log const log("game.general.playerhistory");
}

CPlayerHistoryDll::~CPlayerHistoryDll() { CPlayerHistoryDll::Exit(); }

int32_t CPlayerHistoryDll::LoadDll()
{
    if (Loaded())
        return 1;
    if (Load("tallyroll", 1)) {
        m_init = reinterpret_cast<InitFunction>(GetSymbol("Init"));
        m_handler = reinterpret_cast<HandlerFunction>(GetSymbol("Handler"));
        m_exit = reinterpret_cast<ExitFunction>(GetSymbol("Exit"));
        if (m_init && m_handler && m_exit)
            return 1;
    }
    // A library whose globals hand-over failed stays loaded: let it go too.
    m_init = nullptr;
    m_handler = nullptr;
    m_exit = nullptr;
    Close();
    return log.Error("CPlayerHistoryDll::LoadDll: Failed to load playerhistory dll!");
}

int32_t CPlayerHistoryDll::Init(CCommNode* node, int32_t playerId, CGameLink& link)
{
    if (!Loaded() && !LoadDll())
        return 0;
    if (!m_init)
        return 0;
    return m_init(node, playerId, link);
}

int32_t CPlayerHistoryDll::Handler() { return m_handler ? m_handler() : 0; }

int32_t CPlayerHistoryDll::Exit()
{
    int32_t result = 0;
    // The pointers are cleared along with this call, so a second Exit, such as the destructor's
    // after an explicit one, does not reach the plug-in again.
    if (m_exit) {
        result = m_exit();
        m_init = nullptr;
        m_handler = nullptr;
        m_exit = nullptr;
    }
    Close();
    return result;
}
