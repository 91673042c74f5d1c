/*
 * Ties radio buttons together so that they move, draw and change state as one group. Members are
 * held as plain pointers that the group never deletes, so a button must be removed before it is
 * destroyed. Input is offered to the members in the order they were added, and message 13 from a
 * checked member makes the group tell the others.
 */
#include "groundwork/gui/groupbox.h"

#include "groundwork/gui/radiobutton.h"

#include <algorithm>

CGroupbox::~CGroupbox() = default;

int32_t CGroupbox::Create(int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_textX = 0;
    m_textY = 0;
    SetText(std::string(text ? text : "")); // dispatched: the class's own text handling applies
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_hotkeyDown = 0;
    return 1;
}

int32_t CGroupbox::Add(CRadiobutton* button)
{
    if (!button)
        return 0;
    if (m_window)
        button->SetParent(m_parentId, m_window, this);
    // A button arrives with coordinates relative to the group and holds absolute ones from here
    // on: at (10, 20) in a group at (100, 50) it moves to (110, 70). Adding it twice would shift
    // it twice.
    button->SetPos(GetX() + button->GetX(), GetY() + button->GetY());
    m_members.push_back(button);
    // The first button is checked at once so that the group starts with a selection.
    if (m_members.size() == 1)
        button->SetState(XGUI_CHECKED);
    return 1;
}

int32_t CGroupbox::Remove(CRadiobutton* button)
{
    auto const found = std::find(m_members.begin(), m_members.end(), button);
    if (found == m_members.end())
        return 0;
    // Only the pointer is dropped; the button keeps its position, state and parent.
    m_members.erase(found);
    return 1;
}

CRadiobutton* CGroupbox::Get(int32_t id) const
{
    for (CRadiobutton* member : m_members)
        if (member->GetID() == id)
            return member;
    return nullptr;
}

CRadiobutton* CGroupbox::Clone(int32_t id) const
{
    CRadiobutton* member = Get(id);
    return member ? dynamic_cast<CRadiobutton*>(member->Clone()) : nullptr;
}

int32_t CGroupbox::GetSelected() const
{
    for (CRadiobutton* member : m_members)
        if (member->GetState() == XGUI_CHECKED)
            return member->GetID();
    return -1;
}

// An unknown id returns 0 but still unchecks every member, leaving GetSelected at -1.
int32_t CGroupbox::SetSelected(int32_t id)
{
    // A member's check reaches back here (message 13); walk a copy.
    std::vector<CRadiobutton*> const members = m_members;
    int32_t found = 0;
    for (CRadiobutton* member : members) {
        if (member->GetID() == id) {
            member->SetState(XGUI_CHECKED);
            found = 1;
        } else {
            member->SetState(XGUI_UNCHECKED);
        }
    }
    return found;
}

int32_t CGroupbox::SetParent(int32_t id, CWindowBase* window)
{
    CControlBase::SetParent(id, window);
    for (CRadiobutton* member : m_members)
        member->SetParent(id, window, this);
    return 1;
}

int32_t CGroupbox::SetPos(int32_t x, int32_t y)
{
    // The offsets must be taken before the base call overwrites the old position. Moving the group
    // from x 100 to 130 takes a member from 110 to 140.
    int32_t const dx = x - GetX();
    int32_t const dy = y - GetY();
    CControlBase::SetPos(x, y);
    for (CRadiobutton* member : m_members)
        member->SetPos(member->GetX() + dx, member->GetY() + dy);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    return 1;
}

int32_t CGroupbox::SetState(int32_t state)
{
    // Iterates over a copy, since a member's state change can call back into the group.
    for (CRadiobutton* member : std::vector<CRadiobutton*>(m_members))
        member->SetState(state);
    return CControlBase::SetState(state);
}

void CGroupbox::Invalidate()
{
    for (CRadiobutton* member : m_members)
        member->Invalidate();
}

int32_t CGroupbox::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void*)
{
    if (m_state == XGUI_DISABLED)
        return 1;
    std::vector<CRadiobutton*> const members = m_members;
    if (msg == 0 || msg == 8) {
        // The first member to answer 0 has used the message, and the rest do not see it.
        for (CRadiobutton* member : members)
            if (member->GuiMsgHandler(msg, a, b, c, nullptr) == 0)
                return 0;
        return 1;
    }
    // Here b carries the id of the member that was checked; it is skipped, and the others receive
    // message 7.
    if (msg == 13)
        for (CRadiobutton* member : members)
            if (member->GetID() != b)
                member->GuiMsgHandler(7, 0, 0, 0, nullptr);
    return 1;
}

void CGroupbox::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    DrawStateBitmap(x, y);
    for (CRadiobutton* member : m_members)
        member->Draw(x, y);
}
