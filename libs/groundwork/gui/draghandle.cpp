/*
 * Places an invisible rectangle that reports HIT_DRAGHANDLE where the base hit test says HIT_ON,
 * and HIT_NONE for any other answer, so a grab can be told apart from an ordinary control hit.
 */
#include "groundwork/gui/draghandle.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/winctrl.h"

int32_t DragHandle::Create(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!CControlBase::Create(0, x, y, width, height, 0))
        return 0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    m_mouseArea.SetXYWH(x, y, width, height);
    m_hotkeyDown = 0;
    SetCursor(CMouse::CURSOR_SIZEALL);
    return 1;
}

int32_t DragHandle::HitTest(int32_t x, int32_t y)
{
    return CControlBase::HitTest(x, y) == HIT_ON ? HIT_DRAGHANDLE : HIT_NONE;
}
