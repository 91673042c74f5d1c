/*
 * Lets a group of controls behave as one: the container forwards every move and state change to
 * its children and then applies it to itself. Add turns a child's relative position into a window
 * position, so SetPos afterwards only has to shift each child by the same offset. Draw paints the
 * container's own bitmap and caption.
 */
#include "groundwork/gui/controlcontainer.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"

int CControlContainer::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, SpecialKey hotkey, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    SetHotkey(hotkey);
    m_hotkeyDown = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    return 1;
}

void CControlContainer::Add(CControlBase* child)
{
    if (!child)
        return;
    // A child at (5, 5) added to a container at (100, 40) lands at (105, 45).
    child->SetPos(child->GetX() + GetX(), child->GetY() + GetY());
    child->SetState(GetState());
    m_children.push_back(child);
}

int32_t CControlContainer::SetPos(int32_t x, int32_t y)
{
    // The offsets must be taken before the base stores the new position, or both would come out as
    // zero.
    int32_t const dx = x - GetX();
    int32_t const dy = y - GetY();
    for (CControlBase* child : m_children)
        if (child)
            child->SetPos(child->GetX() + dx, child->GetY() + dy);
    CControlBase::SetPos(x, y);
    return 1;
}

int32_t CControlContainer::SetState(int32_t s)
{
    for (CControlBase* child : m_children)
        if (child)
            child->SetState(s);
    return CControlBase::SetState(s);
}

void CControlContainer::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    DrawStateBitmap(x, y);
    if (m_text.empty())
        return;
    int32_t const mode = TextModeOfFlags(m_flags & (CNTRL_CENTERH | CNTRL_CENTERV));
    // A pressed container draws its caption one pixel right and down.
    int32_t const shift = m_state == XGUI_PRESSED ? 1 : 0;
    m_cache.DrawControlText(this, x + GetX() + shift, y + GetY() + shift, GetWidth(), GetHeight(), mode);
}
