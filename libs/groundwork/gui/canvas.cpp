/*
 * Sets up a control that paints one bitmap of its owner over the base class's drawing unless
 * hidden, and answers 1 to every message without passing it to the base handler.
 */
#include "groundwork/gui/canvas.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"

int32_t Canvas::Create(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!CControlBase::Create(0, x, y, w, h, 0))
        return 0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_hotkeyDown = 0;
    return 1;
}

int32_t Canvas::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!Create(x, y, w, h))
        return 0;
    // The inner Create uses id 0, so the real id is set afterwards.
    SetID(id);
    return 1;
}

int32_t Canvas::GuiMsgHandler(int32_t, intptr_t, intptr_t, intptr_t, void*) { return 1; }

void Canvas::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state != XGUI_HIDDEN && m_bitmap)
        DrawBitmap(m_bitmap, x, y);
}
