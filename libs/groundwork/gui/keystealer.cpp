#include "groundwork/gui/keystealer.h"

int32_t CKeyStealer::GuiMsgHandler(int32_t msg, intptr_t, intptr_t, intptr_t, void*)
{
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN || msg != 0)
        return MSG_NOT_HANDLED;
    return MSG_HANDLED;
}
