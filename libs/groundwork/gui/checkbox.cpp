/*
 * Toggles a checked state by mouse or hotkey, reports it, and paints box and text. With a box
 * width other than 0 the text lives in a separate caption control, which is kept in step with
 * changes of text, colour, state, parent, place and size; otherwise the control draws its own
 * text. The clickable area follows the caption's measured text, so such changes of text, place or
 * size end in UpdateMouseArea. In the mouse path m_hotkeyDown arms the box and m_toggled keeps one
 * press from toggling twice.
 */
#include "groundwork/gui/checkbox.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/gui/winctrl.h"

#include <algorithm>
#include <cstdint>

namespace {

// Places and sizes come from resource values, which may be anything: sums
// of them are clamped, never wrapped.
int32_t Clamped(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

} // namespace

CCheckbox::~CCheckbox() = default;

int32_t CCheckbox::Create(int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t boxWidth,
    SpecialKey hotkey, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_ownText = boxWidth == 0 ? 1 : 0;
    m_boxWidth = boxWidth;
    m_bitmapX = 0;
    m_bitmapY = 0;
    SetHotkey(hotkey);
    SetText(std::string(text ? text : "")); // dispatched: the class's own text handling applies
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    m_check = glb && glb->windowManager ? glb->windowManager->GetDefaultCheck() : nullptr;
    m_hotkeyDown = 0;
    m_toggled = 0;
    SetState(XGUI_UNCHECKED);
    if (!m_ownText) {
        m_caption = std::make_unique<CStatic>();
        // The caption takes what the box leaves over: x 100, width 120 and box width 20 give a
        // caption at 120 that is 100 wide. The sums are made in 64 bits, so they cannot overflow
        // before Clamped limits them.
        m_caption->Create(text, Clamped(int64_t { x } + boxWidth), y, Clamped(int64_t { w } - boxWidth), h, 0);
        m_caption->SetParent(m_parentId, m_window);
    }
    // Has to come after the caption is made, since its position, size and text are measured here.
    UpdateMouseArea();
    return 1;
}

void CCheckbox::UpdateMouseArea()
{
    if (!m_caption) {
        m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
        return;
    }
    int32_t sx = 0;
    int32_t sy = 0;
    int32_t sw = 0;
    int32_t sh = 0;
    m_caption->GetPos(sx, sy);
    m_caption->GetSize(sw, sh);
    int32_t tw = 0;
    int32_t th = 0;
    // Without a font the text measures 0 and the area shrinks to what the box and the caption's
    // offset give.
    if (CFont* font = m_caption->GetFont()) {
        std::string const text = m_caption->GetText();
        tw = font->GetTextWidth(text.c_str(), static_cast<int16_t>(sw), static_cast<int16_t>(sh), 0);
        th = font->GetTextHeight(text.c_str(), static_cast<int16_t>(sw), static_cast<int16_t>(sh), 0);
    }
    // The area runs from the control's corner to the end of the painted text, not of the caption
    // control. Control at 100, caption at 120 and text 50 wide give 120 + 50 - 100 = 70. The box
    // width is the least value for both width and height.
    m_mouseArea.SetXYWH(GetX(), GetY(), std::max(m_boxWidth, Clamped(int64_t { sx } + tw - GetX())),
        std::max(m_boxWidth, Clamped(int64_t { sy } + th - GetY())));
}

bool CCheckbox::SetText(char const* text)
{
    if (m_caption) {
        bool const result = m_caption->SetText(text);
        // A new text has a new painted size, so the clickable area must be measured again.
        UpdateMouseArea();
        return result;
    }
    return CControlBase::SetText(text);
}

bool CCheckbox::SetText(std::string const& text)
{
    if (m_caption) {
        bool const result = m_caption->SetText(text);
        UpdateMouseArea();
        return result;
    }
    return CControlBase::SetText(text);
}

int32_t CCheckbox::SetTextColor(TRGBA colour)
{
    CControlBase::SetTextColor(colour);
    if (m_caption)
        m_caption->SetTextColor(colour);
    return 1;
}

int32_t CCheckbox::SetState(int32_t s)
{
    // The caption takes the same state, so it is disabled or hidden along with the box.
    if (m_caption)
        m_caption->SetState(s);
    return CControlBase::SetState(s);
}

int32_t CCheckbox::SetParent(int32_t id, CWindowBase* window)
{
    CControlBase::SetParent(id, window);
    if (m_caption)
        m_caption->SetParent(id, window);
    return 1;
}

int32_t CCheckbox::SetPos(int32_t x, int32_t y)
{
    CControlBase::SetPos(x, y);
    if (m_caption)
        m_caption->SetPos(GetX() + m_boxWidth + 1, GetY());
    UpdateMouseArea();
    return 1;
}

int32_t CCheckbox::SetSize(int32_t w, int32_t h)
{
    CControlBase::SetSize(w, h);
    // The one pixel taken off matches the gap that SetPos leaves after the box, so both end at the
    // same right edge: at 100 with width 120 and box 20, the caption runs from 121 for 99 pixels
    // to 220.
    if (m_caption)
        m_caption->SetSize(GetWidth() - m_boxWidth - 1, GetHeight());
    UpdateMouseArea();
    return 1;
}

void CCheckbox::OnGuiCommandMsg(std::string command, std::list<std::string> const&)
{
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return;
    if (command == "check") {
        SetState(XGUI_CHECKED);
        Notify(6);
        Invalidate();
    } else if (command == "uncheck") {
        SetState(XGUI_UNCHECKED);
        Notify(7);
        Invalidate();
    }
}

int32_t CCheckbox::HandleKey(KeyboardEvent const* event)
{
    if (!event || !event->special || m_hotkey == XKEY_NONE || event->key != m_hotkey)
        return 1;
    if (event->state == KeyboardEvent::Pressed) {
        int32_t const next = m_state == XGUI_CHECKED ? XGUI_UNCHECKED : XGUI_CHECKED;
        SetState(next);
        // The state constant itself serves as the notification code here, while the mouse path
        // sends 6 and 7 as literals. Changing the constants would therefore change what hotkey
        // listeners receive.
        Notify(next);
        // Marks the hotkey as held, which blocks mouse toggling until the release branch below
        // sets 0 again.
        m_hotkeyDown = 2;
        return 0;
    }
    if (event->state == KeyboardEvent::Released && m_hotkeyDown == 2) {
        Notify(2);
        m_hotkeyDown = 0;
        return 0;
    }
    return 1;
}

int32_t CCheckbox::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    CControlBase::GuiMsgHandler(msg, a, b, c, p);
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN || (m_flags & CNTRL_READONLY))
        return 1;
    if (msg == 0)
        return HandleKey(reinterpret_cast<KeyboardEvent const*>(c));
    if (msg != 8)
        return 1;
    // The caption sees the mouse message as well; its result is ignored, and the box decides alone
    // whether the message is used.
    if (m_caption)
        m_caption->GuiMsgHandler(8, a, b, c, nullptr);
    bool const left = (c & 1) != 0;
    if (m_mouseArea.IsPntInRect(static_cast<int32_t>(a), static_cast<int32_t>(b))) {
        // First contact with the left button up arms the box and starts the tooltip. A press
        // dragged in from outside finds 0 and toggles nothing.
        if (m_hotkeyDown == 0 && !left) {
            m_hotkeyDown = 1;
            if (m_tooltip) {
                m_tooltip->Stop(false);
                m_tooltip->Start();
            }
            Invalidate();
            return 1;
        }
        // Letting go ends the press, so the next one may toggle again.
        if (m_hotkeyDown == 1 && !left) {
            m_toggled = 0;
            return 1;
        }
        // One press in steps: the button goes down, the state flips and m_toggled becomes 1;
        // further messages with the button held fall through to the plain return; the release
        // clears m_toggled.
        if (m_hotkeyDown == 1 && left && m_toggled == 0) {
            if (m_state == XGUI_CHECKED) {
                SetState(XGUI_UNCHECKED);
                Notify(7);
            } else if (m_state == XGUI_UNCHECKED || m_state == XGUI_HIGHLIGHT) {
                // A highlighted box counts as unchecked. In other states the press is left unused.
                SetState(XGUI_CHECKED);
                Notify(6);
            } else {
                return 1;
            }
            m_toggled = 1;
            return 0;
        }
        return 1;
    }
    // With the button held outside, the box stays armed and toggled, so dragging off and back does
    // not flip it a second time. A held hotkey is left alone too.
    if (m_hotkeyDown == 2 || left)
        return 1;
    m_toggled = 0;
    m_hotkeyDown = 0;
    if (m_tooltip)
        m_tooltip->Stop(true);
    Invalidate();
    return 1;
}

void CCheckbox::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_caption) {
        if (m_flags & CNTRL_HASBITMAP) {
            switch (m_state) {
            case XGUI_DISABLED:
                DrawBitmap(m_bitmaps[3], x, y);
                break;
            case XGUI_CHECKED:
                // Falls back to the window manager's default check mark when the control has no
                // checked picture of its own.
                DrawBitmap(m_bitmaps[1] ? m_bitmaps[1] : m_check, x, y);
                break;
            case XGUI_UNCHECKED:
                DrawBitmap(m_bitmaps[0], x, y);
                break;
            default:
                break;
            }
        }
        if (m_state != XGUI_HIDDEN)
            m_caption->Draw(x, y);
        return;
    }
    if (m_flags & CNTRL_HASBITMAP) {
        switch (m_state) {
        case XGUI_HIGHLIGHT:
            DrawBitmap(m_bitmaps[2], x, y);
            break;
        case XGUI_DISABLED:
            DrawBitmap(m_bitmaps[3], x, y);
            break;
        case XGUI_CHECKED:
            DrawBitmap(m_bitmaps[1], x, y);
            break;
        case XGUI_UNCHECKED:
            // An unchecked box under the mouse shows the highlight picture, without a change of
            // state.
            DrawBitmap(m_bitmaps[m_mouseOver ? 2 : 0], x, y);
            break;
        default:
            break;
        }
    }
    if (m_text.empty() || m_state == XGUI_HIDDEN)
        return;
    int32_t const mode = TextModeOfFlags(m_flags & (CNTRL_CENTERH | CNTRL_CENTERV));
    // The control's own text moves one pixel right and down while checked.
    int32_t const shift = m_state == XGUI_CHECKED ? 1 : 0;
    m_cache.DrawControlText(this, x + GetX() + m_textX + shift, y + GetY() + m_textY + shift, m_textW, m_textH, mode);
}

int32_t CCheckbox::SetTooltip(
    int32_t id, char const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    if (!m_tooltip)
        m_tooltip = std::make_unique<CTooltip>();
    m_tooltip->Create(id, text, x, y, width, height, flags);
    m_tooltip->SetButtonParent(this);
    return 1;
}

void CCheckbox::ShowTooltip(std::string text, int32_t timeout)
{
    if (m_tooltip)
        m_tooltip->Show(text, timeout);
}

void CCheckbox::HideTooltip()
{
    if (m_tooltip)
        m_tooltip->Stop(true);
}

void CCheckbox::EnableToolTip(bool on)
{
    if (m_tooltip)
        m_tooltip->Enable(on);
}
