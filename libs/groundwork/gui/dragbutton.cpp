/*
 * Turns mouse messages (number 8) into state changes and press or release notifications for a
 * button that can be dragged. IsInside judges the pointer position, first by the mouse area and
 * then, for bitmap buttons, by the pixel's alpha. GuiMsgHandler combines that answer with the
 * left-button flag, the current state and m_hotkeyDown to choose the next state, which is set once
 * at the end.
 */
#include "groundwork/gui/dragbutton.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/render/bitmapclip.h"

int32_t CDragbutton::Create(
    int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, SpecialKey hotkey, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    SetHotkey(hotkey);
    SetText(text);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_hotkeyDown = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    return 1;
}

bool CDragbutton::IsInside(int32_t x, int32_t y) const
{
    if (!m_mouseArea.IsPntInRect(x, y))
        return false;
    BitmapClip const* normal = m_bitmaps[0];
    if (!(m_flags & CNTRL_HASBITMAP) || (m_flags & CNTRL_BTNTRANSCLICK) || !normal)
        return true;
    // The bitmap is tested in control coordinates, and a point beyond its edges is outside: with a
    // 20 pixel wide bitmap in a 30 pixel wide control, bx 25 is rejected before GetPixel runs.
    int const bx = x - GetX();
    int const by = y - GetY();
    if (bx < 0 || by < 0 || bx >= normal->GetWidth() || by >= normal->GetHeight())
        return false;
    Rgba pixel;
    return normal->GetPixel(bx, by, pixel) && pixel.a != 0;
}

int32_t CDragbutton::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void*)
{
    if (msg != 8 || m_state == XGUI_DISABLED)
        return 1;
    int32_t result = 1;
    int32_t next = m_state;
    bool const left = c == 1;
    if (IsInside(static_cast<int32_t>(a), static_cast<int32_t>(b))) {
        if (m_state != XGUI_PRESSED)
            next = XGUI_HIGHLIGHT;
        // Arms the button. A press counts only after a message has shown the pointer inside with
        // the left button up, so a press begun elsewhere and dragged in does nothing.
        if (m_hotkeyDown == 0 && !left)
            m_hotkeyDown = 1;
        if (m_hotkeyDown == 1) {
            if (left) {
                next = XGUI_PRESSED;
                Notify(1);
                result = 0;
            } else if (m_state == XGUI_PRESSED) {
                next = XGUI_HIGHLIGHT;
                Notify(2);
                result = 0;
            }
        }
    } else if (m_hotkeyDown != 2) {
        if (!left) {
            m_hotkeyDown = 0;
            next = XGUI_RELEASED;
        } else if (m_state == XGUI_HIGHLIGHT && m_hotkeyDown == 0) {
            next = XGUI_RELEASED;
        }
        // Held down outside while pressed: the drag goes on.
    }
    if (next != m_state)
        SetState(next);
    return result;
}
