/*
 * Runs a radio button: input arrives in GuiMsgHandler, SetState changes the state and tells the
 * group about a check, and Notify reports the change. A mouse press counts only after the pointer
 * was seen over the button with the left button up; m_hotkeyDown holds that readiness and m_latch
 * marks a press already used. If there is a label, it holds the drawn text, and changes of text,
 * position or size are passed to it before the mouse area is computed again. Create clears the
 * group, so SetParent must come after it.
 */
#include "groundwork/gui/radiobutton.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/groupbox.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/winctrl.h"

#include <algorithm>

CRadiobutton::CRadiobutton() = default;

CRadiobutton::~CRadiobutton() = default;

int32_t CRadiobutton::Create(int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t boxWidth,
    SpecialKey hotkey, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_boxWidth = boxWidth;
    m_noLabel = boxWidth == 0 ? 1 : 0;
    m_textX = 0;
    m_textY = 0;
    SetHotkey(hotkey);
    SetText(std::string(text ? text : "")); // dispatched: the class's own text handling applies
    CWinCtrl* manager = glb ? glb->windowManager : nullptr;
    m_font = manager ? manager->GetDefaultFont() : nullptr;
    m_check = manager ? manager->GetDefaultCheck() : nullptr;
    m_hotkeyDown = 0;
    m_latch = 0;
    SetState(XGUI_UNCHECKED);
    if (!m_noLabel) {
        m_label = std::make_unique<CStatic>();
        // The label is placed in the same coordinates as the button: at x 10 with width 100 and a
        // box of 16, it starts at 26 and is 84 wide.
        m_label->Create(text, x + boxWidth, y, w - boxWidth, h, 0);
    }
    UpdateMouseArea();
    m_group = nullptr;
    return 1;
}

int32_t CRadiobutton::SetParent(int32_t parentId, CWindowBase* window, CGroupbox* group)
{
    CControlBase::SetParent(parentId, window);
    m_group = group;
    if (m_label)
        m_label->SetParent(parentId, window);
    return 1;
}

void CRadiobutton::TellGroup()
{
    if (m_group)
        m_group->GuiMsgHandler(13, m_parentId, m_id, 1, nullptr);
}

int32_t CRadiobutton::SetState(int32_t state)
{
    if (state == XGUI_DISABLED) {
        // Returns before the base sees the state, so m_state still says checked or unchecked and
        // Draw can pick the matching disabled bitmap.
        m_enabled = false;
        m_hover = false;
        return 1;
    }
    if (!CControlBase::SetState(state))
        return 0;
    if (state == XGUI_CHECKED) {
        m_hover = false;
        // Sits here so that a check made by code reaches the group as well as one made by input.
        // Unchecking does not tell the group, which keeps message 7 from starting another round.
        TellGroup();
    }
    return 1;
}

bool CRadiobutton::SetText(char const* text) { return SetText(std::string(text ? text : "")); }

// The base's text form calls back into this one, so it must not call the base's text form.
bool CRadiobutton::SetText(std::string const& text)
{
    if (m_label) {
        bool const result = m_label->SetText(text);
        // The mouse area depends on the width of the text, so a new text can widen or narrow it.
        UpdateMouseArea();
        return result;
    }
    return CControlBase::SetText(text);
}

int32_t CRadiobutton::SetTextColor(TRGBA colour)
{
    CControlBase::SetTextColor(colour);
    if (m_label)
        m_label->SetTextColor(colour);
    return 1;
}

int32_t CRadiobutton::SetPos(int32_t x, int32_t y)
{
    CControlBase::SetPos(x, y);
    // Reads the position back from the base, so the base call has to come first.
    if (m_label)
        m_label->SetPos(GetX() + m_boxWidth + 1, GetY());
    UpdateMouseArea();
    return 1;
}

int32_t CRadiobutton::SetSize(int32_t w, int32_t h)
{
    CControlBase::SetSize(w, h);
    if (m_label)
        m_label->SetSize(GetWidth() - m_boxWidth - 1, GetHeight());
    UpdateMouseArea();
    return 1;
}

void CRadiobutton::SetDisabledBitmaps(BitmapClip const* unchecked, BitmapClip const* checked)
{
    m_disabledUnchecked = unchecked;
    m_disabledChecked = checked;
}

void CRadiobutton::UpdateMouseArea()
{
    int32_t width = GetWidth();
    if (m_label) {
        int32_t textWidth = 0;
        if (CFont* font = m_label->GetFont()) {
            std::string const text = m_label->GetText();
            textWidth = font->GetTextWidth(
                text.c_str(), static_cast<int16_t>(m_label->GetWidth()), static_cast<int16_t>(m_label->GetHeight()), 0);
        }
        // Only the box and the text itself react to the mouse, not the empty space after them.
        // With a control 120 wide and a box of 16, a 40 pixel text gives 56, and a 150 pixel text
        // is capped at 120. Without a font only the box counts.
        width = std::min(GetWidth(), m_boxWidth + textWidth);
    }
    m_mouseArea.SetXYWH(GetX(), GetY(), width, GetHeight());
}

CControlBase* CRadiobutton::Clone()
{
    auto* copy = new CRadiobutton;
    copy->Copy(*this);
    copy->m_enabled = m_enabled;
    copy->m_hover = m_hover;
    copy->m_disabledUnchecked = m_disabledUnchecked;
    copy->m_disabledChecked = m_disabledChecked;
    copy->m_check = m_check;
    copy->m_boxWidth = m_boxWidth;
    copy->m_latch = m_latch;
    copy->m_group = m_group;
    copy->m_noLabel = m_noLabel;
    // The label is owned, so the clone gets its own copy, while the bitmaps and the group are
    // shared pointers that neither button frees.
    if (m_label)
        copy->m_label.reset(dynamic_cast<CStatic*>(m_label->Clone()));
    return copy;
}

int32_t CRadiobutton::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void*)
{
    // Stops message 7 as well, so a disabled or hidden button keeps its checked state whatever the
    // group sends.
    if (!m_enabled || m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return 1;
    if (msg == 0) {
        // The meaning of c depends on the message: here it is a pointer to the key event, for
        // message 8 it holds the button bits.
        auto const* event = reinterpret_cast<KeyboardEvent const*>(c);
        if (!event || !event->special || event->state != KeyboardEvent::Pressed || m_hotkey == XKEY_NONE
            || event->key != m_hotkey)
            return 1;
        // Unlike a mouse press, the hotkey does not test for the unchecked state, so pressing it
        // on a checked button sends notification 6 again.
        SetState(XGUI_CHECKED);
        TellGroup();
        Notify(6);
        Invalidate();
        return 0;
    }
    if (msg == 7) {
        SetState(XGUI_UNCHECKED);
        m_latch = 0;
        Notify(7);
        Invalidate();
        return 1;
    }
    if (msg != 8)
        return 1;
    bool const left = (c & 1) != 0;
    if (m_mouseArea.IsPntInRect(static_cast<int32_t>(a), static_cast<int32_t>(b))) {
        // Readies the button for a press. A pointer dragged in with the left button already down
        // does not get past this, so it checks nothing until the button is released over the
        // control and pressed again.
        if (m_hotkeyDown == 0 && !left) {
            m_hover = true;
            m_hotkeyDown = 1;
            Invalidate();
            return 1;
        }
        // Typical run of message 8: pointer inside with left up sets m_hotkeyDown to 1, left down
        // checks and sets the latch, further calls with left held do nothing, and left up clears
        // the latch. A press on a checked button changes no state but still returns 0.
        if (m_hotkeyDown == 1 && left && !m_latch) {
            if (m_state == XGUI_UNCHECKED) {
                SetState(XGUI_CHECKED);
                TellGroup();
                Notify(6);
                m_latch = 1;
            }
            Invalidate();
            return 0;
        }
        if (m_hotkeyDown == 1 && !left && m_latch) {
            m_latch = 0;
            Invalidate();
        }
        return 1;
    }
    if (m_hover) {
        m_hover = false;
        Invalidate();
    }
    // Leaving with the left button up ends the readiness. While it is held, both fields stay, so
    // dragging out and back in during one press does not check a second time.
    if (m_hotkeyDown != 2 && !left) {
        if (m_latch) {
            m_latch = 0;
            Invalidate();
        }
        m_hotkeyDown = 0;
    }
    return 1;
}

void CRadiobutton::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    if (m_label) {
        if (m_flags & CNTRL_HASBITMAP) {
            BitmapClip const* box = nullptr;
            // The disabled pair is chosen by the state kept from before disabling. An enabled
            // checked button without a bitmap of its own falls back to the default check taken
            // from the window manager in Create.
            if (m_enabled)
                box = m_state == XGUI_DISABLED ? m_bitmaps[3]
                    : m_state == XGUI_CHECKED  ? (m_bitmaps[1] ? m_bitmaps[1] : m_check)
                                               : m_bitmaps[0];
            else
                box = m_state == XGUI_CHECKED   ? m_disabledChecked
                    : m_state == XGUI_UNCHECKED ? m_disabledUnchecked
                                                : nullptr;
            DrawBitmap(box, x, y);
        }
        m_label->Draw(x, y);
        // The label has drawn the text, so the control's own text below must not be drawn over it.
        return;
    }
    if (m_flags & CNTRL_HASBITMAP) {
        // Bitmap 0 is the fallback for other states; the hover bitmap 2 shows only while
        // unchecked, so a checked button looks the same under the pointer.
        BitmapClip const* box = m_bitmaps[0];
        if (m_state == XGUI_DISABLED)
            box = m_bitmaps[3];
        else if (m_state == XGUI_CHECKED)
            box = m_bitmaps[1];
        else if (m_state == XGUI_UNCHECKED && m_hover)
            box = m_bitmaps[2];
        DrawBitmap(box, x, y);
    }
    if (m_text.empty())
        return;
    // Only the two centring flags reach the text mode; other control flags have no effect on the
    // text layout here.
    int32_t const mode = TextModeOfFlags(m_flags & (CNTRL_CENTERH | CNTRL_CENTERV));
    int32_t const shift = m_state == XGUI_PRESSED ? 1 : 0;
    m_cache.DrawControlText(this, x + GetX() + m_textX + shift, y + GetY() + m_textY + shift, m_textW, m_textH, mode);
}
