/*
 * Turns mouse and key messages into button states, notifications and an optional coordinator
 * message, and paints the bitmap, overlay and caption that fit the state. GuiMsgHandler lets the
 * base class see each message first, then hands keys to HandleKey and works out mouse changes
 * itself. Both paths share m_hotkeyDown: 0 means not armed, 1 that the pointer was over the button
 * with the left button up, 2 that the hotkey is held.
 */
#include "groundwork/gui/button.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/bitmapclip.h"

CButton::CButton() { m_lastClick.Update(); }

CButton::~CButton() = default;

int32_t CButton::Create(
    int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, SpecialKey hotkey, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_moveText = true;
    SetHotkey(hotkey);
    SetText(text);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_hotkeyDown = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    m_lastClick.Update();
    return 1;
}

void CButton::SetOverlayBitmaps(
    BitmapClip const* normal, BitmapClip const* pressed, BitmapClip const* highlight, BitmapClip const* disabled)
{
    m_overlays[0] = normal;
    m_overlays[1] = pressed;
    m_overlays[2] = highlight;
    m_overlays[3] = disabled;
}

int32_t CButton::SetSize(int32_t w, int32_t h)
{
    CControlBase::SetSize(w, h);
    for (BitmapClip const* overlay : m_overlays)
        if (overlay)
            overlay->Resize(GetWidth(), GetHeight());
    return 1;
}

CControlBase* CButton::Clone()
{
    auto* copy = new CButton;
    copy->Copy(*this);
    // The copy gets a tooltip of its own, and its parent must be set to the copy, or it would go
    // on referring to the source button.
    if (m_tooltip)
        if (auto* tooltip = dynamic_cast<CTooltip*>(m_tooltip->Clone())) {
            copy->m_tooltip.reset(tooltip);
            tooltip->SetButtonParent(copy);
        }
    copy->m_releaseMessage = m_releaseMessage;
    for (int i = 0; i < 4; ++i)
        copy->m_overlays[i] = m_overlays[i];
    copy->m_lastClick = m_lastClick;
    copy->m_moveText = m_moveText;
    copy->m_hotkey = m_hotkey;
    copy->m_cursor = m_cursor;
    copy->m_resId = m_resId;
    return copy;
}

void CButton::OnGuiCommandMsg(std::string command, std::list<std::string> const&)
{
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return;
    if (command == "press")
        Notify(1);
    else if (command == "release")
        Notify(2);
    else if (command == "highlight")
        Notify(3);
    else if (command == "nohighlight")
        Notify(20);
}

void CButton::PostReleaseMessage() const
{
    // Without a release message nothing is sent. With the strings "a", "b", "c" the message is
    // named "a" and carries the arguments "b" and "c".
    if (m_releaseMessage.empty())
        return;
    msgcoord::Message message(m_releaseMessage.front());
    for (size_t i = 1; i < m_releaseMessage.size(); ++i)
        message.AddArgument(m_releaseMessage[i]);
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

void CButton::StopTooltip(bool reset)
{
    if (m_tooltip)
        m_tooltip->Stop(reset);
}

void CButton::RestartTooltip()
{
    if (m_tooltip) {
        m_tooltip->Stop(false);
        m_tooltip->Start();
    }
}

int32_t CButton::HandleKey(KeyboardEvent const* event)
{
    // A result of 1 leaves the key to others, 0 reports it as used. A button without a hotkey
    // stops here too.
    if (!event || !event->special || m_hotkey == XKEY_NONE || event->key != m_hotkey)
        return 1;
    if (event->state == KeyboardEvent::Pressed) {
        SetState(XGUI_PRESSED);
        m_hotkeyDown = 2;
        Notify(1);
        return 0;
    }
    // A release counts as a click only if this button took the press before it, which the value 2
    // records.
    if (event->state == KeyboardEvent::Released && m_hotkeyDown == 2) {
        PostReleaseMessage();
        SetState(XGUI_RELEASED);
        Notify(2);
        m_hotkeyDown = 0;
        return 0;
    }
    return 1;
}

int32_t CButton::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    CControlBase::GuiMsgHandler(msg, a, b, c, p);
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return 1;
    // Message 0 carries a KeyboardEvent pointer in c. Message 8 is the mouse: a and b hold the
    // position, bit 0 of c the left button.
    if (msg == 0)
        return HandleKey(reinterpret_cast<KeyboardEvent const*>(c));
    if (msg != 8)
        return 1;

    int32_t result = 1;
    // The new state is collected in next and set once at the end, so the tests below still compare
    // with the state before this message.
    int32_t next = m_state;
    bool const left = (c & 1) != 0;
    int32_t const px = static_cast<int32_t>(a);
    int32_t const py = static_cast<int32_t>(b);
    bool on = m_mouseArea.IsPntInRect(px, py) != 0;
    // With bitmaps, the highlight picture is also the hit mask: a point outside it or on a pixel
    // with alpha 0 counts as off the button. Without a highlight picture the mouse is ignored.
    // CNTRL_BTNTRANSCLICK turns this test off and leaves the plain rectangle.
    if ((m_flags & CNTRL_HASBITMAP) && !(m_flags & CNTRL_BTNTRANSCLICK)) {
        BitmapClip const* highlight = m_bitmaps[2];
        if (!highlight)
            return 1;
        if (on) {
            // Converts to bitmap coordinates: pointer 110, control at 100 and bitmap offset 4 give
            // column 6.
            int const bx = px - GetX() - m_bitmapX;
            int const by = py - GetY() - m_bitmapY;
            Rgba pixel;
            if (bx < 0 || by < 0 || bx >= highlight->GetWidth() || by >= highlight->GetHeight()) {
                on = false;
            } else if (!highlight->GetPixel(bx, by, pixel) || pixel.a == 0) {
                m_mouseOver = 0;
                on = false;
            }
        }
    }

    if (!on) {
        // While the hotkey is held, a mouse away from the button must not undo the pressed state.
        if (m_hotkeyDown != 2) {
            if (m_state == XGUI_PRESSED) {
                // Dragging off with the button held only drops to highlight. m_hotkeyDown stays 1,
                // so coming back still held presses again, while letting go outside ends in
                // released without a click.
                next = XGUI_HIGHLIGHT;
                Invalidate();
            }
            if (left) {
                if (m_state == XGUI_HIGHLIGHT && m_hotkeyDown == 0) {
                    Notify(20);
                    next = XGUI_RELEASED;
                    StopTooltip(true);
                }
            } else {
                if (m_state == XGUI_HIGHLIGHT) {
                    Notify(20);
                    StopTooltip(true);
                }
                // Disarmed: the pointer has to return with the left button up before a press
                // counts again.
                m_hotkeyDown = 0;
                next = XGUI_RELEASED;
            }
            if (next != m_state)
                Invalidate();
        }
    } else {
        if (m_state != XGUI_PRESSED && !left) {
            if (m_state == XGUI_RELEASED) {
                Notify(3);
                RestartTooltip();
            }
            if (m_state != XGUI_HIGHLIGHT)
                Invalidate();
            next = XGUI_HIGHLIGHT;
            result = 0;
        } else if (m_state == XGUI_PRESSED && left) {
            result = 0;
        }
        // Arming needs the left button up over the control. A press begun elsewhere and dragged in
        // finds 0 here and does nothing.
        if (m_hotkeyDown == 0 && !left)
            m_hotkeyDown = 1;
        if (m_hotkeyDown == 1 && left && m_state != XGUI_PRESSED) {
            next = XGUI_PRESSED;
            Notify(1);
            result = 0;
            Invalidate();
            StopTooltip(false);
        } else if (m_hotkeyDown == 1 && !left && m_state == XGUI_PRESSED) {
            next = XGUI_HIGHLIGHT;
            PostReleaseMessage();
            Notify(2);
            result = 0;
            // The handler of notification 2 may have disabled or hidden the button; taking over
            // that state keeps the SetState at the end from undoing it.
            if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
                next = m_state;
            // The time is not renewed on a second click. Clicks at 1000, 1200 and 1400 ms give a
            // first click, a notification 30, and then a new first click, as 400 ms have passed
            // since 1000.
            if (m_lastClick.Elapsed() < 300)
                Notify(30);
            else
                m_lastClick.Update();
            Invalidate();
        }
    }

    // In an inactive window the highlight is taken back unless the control allows it, and 20 is
    // sent so that a listener told of the highlight also learns of its end.
    if (!WindowIsActive() && next == XGUI_HIGHLIGHT && !HighLightIfInactive()) {
        next = XGUI_RELEASED;
        Notify(20);
        StopTooltip(true);
    }
    SetState(next);
    return result;
}

void CButton::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    if (m_flags & CNTRL_HASBITMAP) {
        int const slot = SlotOfState(m_state);
        // A state without a picture gives a negative slot and must not index the arrays. The
        // overlay goes on top of the bitmap of the same slot.
        if (slot >= 0) {
            DrawBitmap(m_bitmaps[slot], x, y);
            DrawBitmap(m_overlays[slot], x, y);
        }
    }
    if (m_text.empty())
        return;
    int32_t const mode = TextModeOfFlags(m_flags & (CNTRL_CENTERH | CNTRL_CENTERV | CNTRL_RIGHTJUSTIFIED));
    // Moves the caption one pixel right and down while pressed, if text movement is enabled.
    int32_t const shift = m_state == XGUI_PRESSED && m_moveText ? 1 : 0;
    // A disabled button's caption is drawn faded: its picture alone (often
    // a near copy of the normal one) did not tell the player it is off.
    int const opacity = m_state == XGUI_DISABLED ? kDisabledTextOpacity : 255;
    m_cache.DrawControlText(
        this, x + GetX() + m_textX + shift, y + GetY() + m_textY + shift, m_textW, m_textH, mode, opacity);
}

int32_t CButton::SetTooltip(
    int32_t id, char const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    // A second call sets up the existing tooltip anew, so pointers from GetTooltip stay valid.
    if (!m_tooltip)
        m_tooltip = std::make_unique<CTooltip>();
    m_tooltip->Create(id, text, x, y, width, height, flags);
    m_tooltip->SetButtonParent(this);
    return 1;
}

void CButton::SetTooltipText(char const* text)
{
    if (m_tooltip)
        m_tooltip->SetText(text);
}

void CButton::ShowTooltip(std::string text, int32_t timeout)
{
    if (m_tooltip)
        m_tooltip->Show(text, timeout);
}

void CButton::HideTooltip() { StopTooltip(true); }

void CButton::EnableToolTip(bool on)
{
    if (m_tooltip)
        m_tooltip->Enable(on);
}

void CButton::SetTooltipPosition(int32_t x, int32_t y)
{
    if (m_tooltip)
        m_tooltip->SetPos(x, y);
}

void CButton::SetTooltipMessage(std::string const& text)
{
    if (m_tooltip)
        m_tooltip->SetText(text);
}

int CButton::IsTooltipVisible() const { return m_tooltip && m_tooltip->IsVisable() ? 1 : 0; }
