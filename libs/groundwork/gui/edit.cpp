/*
 * Runs a text field on m_ucs, a vector of code points that the caret and the first visible
 * character index directly; the base class's UTF-8 text is an encoded copy of it. GuiMsgHandler
 * routes keys, mouse and focus to their handlers, which change the text, caret, view or state and
 * ask for a repaint. A typed character passes the length, filter and pattern checks before it is
 * inserted, and TextChanged then refreshes the copy and notifies. Draw paints from m_first on and
 * places the caret by the same width measure that CaretToClick uses.
 */
#include "groundwork/gui/edit.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/keyboardevent.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/regex/regexp.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/render.h"
#include "groundwork/text/characterconvert.h"
#include "groundwork/text/unicode.h"
#include "platform/window/clipboard.h"

#include <algorithm>

namespace {

constexpr uint32_t kBlinkInterval = 200;
constexpr int kScrollStep = 4;

// Decoding ends at the first result below 1, so whatever follows a zero or an undecodable sequence
// is dropped.
std::vector<int> Decode(std::string const& text)
{
    std::vector<int> out;
    int position = 0;
    while (position < static_cast<int>(text.size())) {
        int const ch = ConvertUTF8toUSC4Char(text, position);
        if (ch < 1)
            break;
        out.push_back(ch);
    }
    return out;
}

std::string Encode(std::vector<int> const& text)
{
    std::string out;
    for (int const ch : text)
        ConvertUSC4CharToUTF8(ch, out);
    return out;
}

} // namespace

Edit::~Edit() = default;

int32_t Edit::Create(
    int32_t id, std::string const& text, int32_t x, int32_t y, int32_t w, int32_t h, int32_t maxLength, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags | CNTRL_TABSTOP))
        return 0;
    m_maxLength = maxLength;
    m_textX = 0;
    m_textY = 0;
    SetText(text);
    CWinCtrl* manager = glb ? glb->windowManager : nullptr;
    m_font = manager ? manager->GetDefaultFont() : nullptr;
    m_caretBitmap = manager ? manager->GetDefaultCaret() : nullptr;
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_hotkeyDown = 0;
    m_cursor = "ibeam";
    AddTimer(kBlinkInterval, false, false);
    return 1;
}

bool Edit::SetText(std::string const& text)
{
    m_ucs = Decode(text);
    // Storing the re-encoded vector instead of the argument keeps both forms equal even when
    // Decode stopped early.
    CControlBase::SetText(Encode(m_ucs));
    m_caret = 0;
    m_first = 0;
    Invalidate();
    return true;
}

bool Edit::SetText(char const* text) { return SetText(std::string(text ? text : "")); }

std::string Edit::GetText() const { return m_text; }

int Edit::GetTextLength() const { return static_cast<int>(m_ucs.size()); }

void Edit::SetCaretPos(int pos)
{
    m_caret = std::clamp(pos, 0, GetTextLength());
    Invalidate();
}

void Edit::ActivateCaret()
{
    SetState(XGUI_HIGHLIGHT);
    m_focus = true;
}

bool Edit::SetValidInputFilter(std::string const& name)
{
    ValidInput::Filter const* filter = ValidInput::Instance().GetFilter(name);
    if (!filter)
        return false;
    m_filter = filter;
    return true;
}

bool Edit::SetRegularExpression(std::string const& pattern)
{
    m_pattern = pattern;
    return true;
}

int32_t Edit::SetPos(int32_t x, int32_t y)
{
    CControlBase::SetPos(x, y);
    // The mouse area is a rectangle of its own and does not follow the control by itself; without
    // this, clicks would still be tested against the old place.
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    return 1;
}

int32_t Edit::SetSize(int32_t w, int32_t h)
{
    CControlBase::SetSize(w, h);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    return 1;
}

int32_t Edit::SetParent(int32_t id, CWindowBase* window)
{
    // The focus is its window's, and a window that is deleted does not say
    // that it goes: no caret and no keys in the next window.
    if (m_window && window != m_window)
        m_focus = false;
    return CControlBase::SetParent(id, window);
}

int32_t Edit::SetState(int32_t state)
{
    CControlBase::SetState(state);
    // The state is read back after the base call, so the reset depends on the state actually held.
    // A control without a window keeps its focus flag and caret.
    if (m_state == XGUI_RELEASED && m_window) {
        m_focus = false;
        m_caret = 0;
        Invalidate();
        Notify(28);
    }
    return 1;
}

void Edit::OnGuiCommandMsg(std::string command, std::list<std::string> const& arguments)
{
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return;
    if (command == "settext" && !arguments.empty())
        SetText(arguments.front());
}

void Edit::TimerHandler(uint32_t interval, uint32_t, bool)
{
    if (interval != kBlinkInterval)
        return;
    // The phase flips on each blink tick even without focus, but a repaint is requested only when
    // a caret could be seen.
    m_caretShown = !m_caretShown;
    if (m_window && m_focus && m_state != XGUI_RELEASED)
        Invalidate();
}

// Has as many entries as m_ucs in either mode, so caret and view indices are valid for both.
// Measuring the stars also keeps caret and clicks in line with what is drawn.
std::vector<int> Edit::ShownText() const
{
    if (m_flags & CNTRL_PASSWORD)
        return std::vector<int>(m_ucs.size(), '*');
    return m_ucs;
}

// Measures a copy because the font gets a 0-terminated run. The upper bound is clamped to the
// text, which lets callers ask for one character past the caret when it stands at the end; an
// empty range or a missing font gives 0.
int Edit::Width(std::vector<int> const& text, size_t from, size_t to) const
{
    to = std::min(to, text.size());
    if (!m_font || from >= to)
        return 0;
    std::vector<int> part(text.begin() + static_cast<ptrdiff_t>(from), text.begin() + static_cast<ptrdiff_t>(to));
    part.push_back(0);
    return m_font->GetTextWidth(part.data(), -1, -1, 0);
}

void Edit::TextChanged()
{
    // The copy must be refreshed before the notification, so that a listener calling GetText reads
    // the new text. It has to be the base version: the class's own SetText would send caret and
    // view back to the start.
    CControlBase::SetText(Encode(m_ucs));
    Notify(21);
}

int32_t Edit::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void*)
{
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return 1;
    switch (msg) {
    case 0:
        return HandleKey(reinterpret_cast<KeyboardEvent const*>(c));
    case 8:
        return HandleMouse(static_cast<int32_t>(a), static_cast<int32_t>(b), (c & 1) != 0);
    case 17:
        return HandleFocus(c);
    default:
        return 1;
    }
}

int32_t Edit::HandleFocus(intptr_t value)
{
    if (value == 1) {
        m_focus = true;
        // Notification 17 is sent only when the state really changes, so a repeated focus message
        // on a highlighted control stays silent. Any value other than 1 is treated as loss of
        // focus.
        if (m_state != XGUI_HIGHLIGHT && m_window) {
            CControlBase::SetState(XGUI_HIGHLIGHT);
            Notify(17);
        }
        return 1;
    }
    m_focus = false;
    if (m_state != XGUI_RELEASED) {
        SetState(XGUI_RELEASED);
        Notify(28);
        Invalidate();
    }
    return 1;
}

// Walks from the first visible character and stops at the first one whose middle lies right of the
// click, so the caret lands at the nearer edge. With characters 10 pixels wide, no centring and
// m_first 0, a click at 14 passes the first middle (5) but not the second (15) and gives caret 1;
// a click at 16 gives caret 2.
void Edit::CaretToClick(int32_t x)
{
    std::vector<int> const shown = ShownText();
    int const click = x - GetX();
    int const centring = (m_flags & CNTRL_CENTERH) ? m_textW / 2 - Width(shown, 0, shown.size()) / 2 : 0;
    int accumulated = 0;
    m_caret = std::min(m_first, GetTextLength());
    while (m_caret < static_cast<int>(shown.size())) {
        size_t const at = static_cast<size_t>(m_caret);
        if (accumulated + centring + Width(shown, at, at + 1) / 2 > click)
            break;
        accumulated = Width(shown, static_cast<size_t>(m_first), at + 1);
        ++m_caret;
    }
}

int32_t Edit::HandleMouse(int32_t x, int32_t y, bool left)
{
    int32_t next = m_state;
    int32_t result = 1;
    if (m_mouseArea.IsPntInRect(x, y)) {
        if (m_state != XGUI_PRESSED)
            next = XGUI_HIGHLIGHT;
        Notify(1);
        // m_hotkeyDown is a latch: the pointer must first be seen inside with the button up before
        // a press is accepted. A drag that enters the field with the button held therefore does
        // not move the caret.
        if (m_hotkeyDown == 0 && !left) {
            m_hotkeyDown = 1;
        } else if (m_hotkeyDown == 1 && left && m_window) {
            next = XGUI_PRESSED;
            Notify(1);
            CWindowBase* window = m_window;
            window->SetFocus(this);
            Notify(17);
            CaretToClick(x);
            result = 0;
        } else if (m_hotkeyDown == 1 && m_state == XGUI_PRESSED) {
            next = XGUI_HIGHLIGHT;
            Notify(2);
            result = 0;
        }
    } else if (m_hotkeyDown != 2) {
        // Leaving the field with the button held ends the press but keeps the keyboard, so the
        // user can go on typing.
        if (m_state == XGUI_PRESSED) {
            next = XGUI_HIGHLIGHT;
            m_focus = true;
        }
        // Once the button is seen up outside, the latch is cleared; the next press outside then
        // finds a highlighted control with latch 0 and releases it, which also drops the focus
        // through SetState.
        if (left) {
            if (m_state == XGUI_HIGHLIGHT && m_hotkeyDown == 0)
                next = XGUI_RELEASED;
        } else if (m_state == XGUI_HIGHLIGHT || m_state == XGUI_RELEASED) {
            m_hotkeyDown = 0;
        }
    }
    if (next != m_state) {
        SetState(next);
        if (m_state == XGUI_RELEASED)
            Notify(28);
        if (m_state == XGUI_PRESSED)
            m_focus = true;
        Invalidate();
    }
    return result;
}

// Returns 0 for a key that was used and 1 for one left to others. Cursor keys are handled before
// the read-only test, so Left and Right still work in a read-only field, while Home and End do
// not.
int32_t Edit::HandleKey(KeyboardEvent const* event)
{
    if (!event || m_state != XGUI_HIGHLIGHT || !m_focus || event->state != KeyboardEvent::Pressed)
        return 1;
    if (!event->special)
        return HandleCharacter(*event);
    int const length = GetTextLength();
    switch (event->key) {
    case XKEY_LEFT:
        if (m_caret > 0)
            --m_caret;
        // The view moves back in steps of four until the caret is visible again: with m_first 8
        // and the caret going to 7, m_first becomes 4.
        while (m_caret < m_first)
            m_first = std::max(0, m_first - kScrollStep);
        Invalidate();
        return 0;
    case XKEY_RIGHT:
        if (m_caret < length) {
            ++m_caret;
            ScrollRight();
        }
        Invalidate();
        return 0;
    default:
        break;
    }
    if (ReadOnly())
        return 1;
    switch (event->key) {
    case XKEY_BSPACE:
        if (m_caret > 0) {
            m_ucs.erase(m_ucs.begin() + m_caret - 1);
            TextChanged();
            --m_caret;
            // The caret has reached the left edge of a scrolled view, where the text before it
            // would be hidden, so the view is chosen anew.
            if (m_caret > 0 && m_caret == m_first && m_first > 0)
                RefitAfterBackspace();
            Invalidate();
        }
        return 0;
    case XKEY_SPACE:
        return 0;
    case XKEY_DELETE:
        if (m_caret < length) {
            m_ucs.erase(m_ucs.begin() + m_caret);
            TextChanged();
            Invalidate();
        }
        return 0;
    case XKEY_HOME:
        m_caret = 0;
        m_first = 0;
        Invalidate();
        return 0;
    case XKEY_END:
        m_caret = length;
        ScrollRight();
        Invalidate();
        return 0;
    default:
        // Tab, Enter, Escape, Insert, paging, Up, Down and the function keys
        // belong to the window.
        return 1;
    }
}

// Scrolls until the run from the first visible character through the one after the caret is
// narrower than the text area. With 10 pixel characters, a 100 pixel area and caret 10 in a longer
// text, the run is 110 wide, so m_first goes from 0 to 4 and the run shrinks to 70.
void Edit::ScrollRight()
{
    std::vector<int> const shown = ShownText();
    while (
        m_first < m_caret && Width(shown, static_cast<size_t>(m_first), static_cast<size_t>(m_caret) + 1) >= m_textW)
        m_first = std::min(m_first + kScrollStep, GetTextLength());
}

// Differs from ScrollRight in measuring only up to the caret and reserving 8 pixels after it. In a
// 100 pixel area with 10 pixel characters, caret 9 needs 98 and stays; caret 10 needs 108 and
// scrolls.
void Edit::ScrollAfterTyping()
{
    std::vector<int> const shown = ShownText();
    while (
        m_first < m_caret && Width(shown, static_cast<size_t>(m_first), static_cast<size_t>(m_caret)) + 8 > m_textW)
        m_first = std::min(m_first + kScrollStep, GetTextLength());
}

// Finds the longest end of the text that fits into the area less 4 pixels. With 20 characters of
// 10 pixels and a 100 pixel area, nine fit into 96 and the tenth does not, so m_first becomes 11;
// if everything fits it is 0.
void Edit::RefitAfterBackspace()
{
    size_t const length = m_ucs.size();
    m_first = 0;
    for (size_t i = length; i-- > 0;) {
        if (Width(m_ucs, i, length) > m_textW - 4) {
            m_first = static_cast<int>(i + 1);
            break;
        }
    }
}

// The pattern is tried on the whole text as it would be after the insertion, so it must also
// accept unfinished input: one that demands exactly two digits refuses the first digit typed into
// an empty field. Deletions are not checked.
bool Edit::PassesPattern(int ch) const
{
    if (m_pattern.empty())
        return true;
    std::vector<int> candidate = m_ucs;
    candidate.insert(candidate.begin() + m_caret, ch);
    RegExp expression;
    return expression.Match(Encode(candidate), m_pattern);
}

void Edit::InsertAt(int ch)
{
    m_ucs.insert(m_ucs.begin() + m_caret, ch);
    ++m_caret;
}

int32_t Edit::HandleCharacter(KeyboardEvent const& event)
{
    if (ReadOnly())
        return 1;
    // Sent ahead of all the checks below, so the window also hears of characters that the field
    // then refuses.
    if (m_window && glb && glb->windowManager)
        glb->windowManager->SendGUIMessage(0, m_window, m_id, event);
    // Stands before the paste branch, so a full field ignores a paste too.
    if (GetTextLength() >= m_maxLength)
        return 0;
    int position = 0;
    int const ch = ConvertUTF8toUSC4Char(event.text, position);
    if (ch <= 0)
        return 0;
    // With CNTRL_NOPASTE the paste character falls through to the control-character test and is
    // discarded there.
    if (ch == kPasteCharacter && !(m_flags & CNTRL_NOPASTE)) {
        Paste();
        return 0;
    }
    // The other control characters (Ctrl with a letter) are no text.
    if (ch < 32 || ch == 127)
        return 0;
    // The filter judges the character as typed, while the pattern and the text get the converted
    // one.
    if (m_filter && !m_filter->IsUCS4CharacterValid(ch))
        return 0;
    int const mapped = CharacterConvert::Instance().Convert2Special(ch);
    if (!PassesPattern(mapped))
        return 0;
    InsertAt(mapped);
    ScrollAfterTyping();
    TextChanged();
    Invalidate();
    return 0;
}

void Edit::Paste()
{
    std::string const bytes = platform::GetClipboardText();
    // More than fits is refused whole, so the rest need not be decoded.
    size_t const room = static_cast<size_t>(std::max(0, m_maxLength - GetTextLength()));
    std::vector<int> characters;
    int position = 0;
    // Collects at most one character more than fits, which is enough to detect the excess. With a
    // maximum of 10 and 7 present, room is 3 and reading stops at 4 characters, which the size
    // test below turns away.
    while (position < static_cast<int>(bytes.size()) && characters.size() <= room) {
        int const ch = ConvertUTF8toUSC4Char(bytes, position);
        if (ch < 1)
            break;
        characters.push_back(ch);
    }
    // Each character is checked against the text as it stands, before anything is inserted, so one
    // refused character leaves the field unchanged.
    for (int const ch : characters) {
        if (m_filter && !m_filter->IsUCS4CharacterValid(ch))
            return;
        if (!PassesPattern(ch))
            return;
    }
    if (characters.size() <= room) {
        for (int const ch : characters)
            InsertAt(ch);
        ScrollAfterTyping();
    }
    TextChanged();
    Invalidate();
}

void Edit::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    int32_t const ox = GetX() + m_textX + x;
    int32_t const oy = GetY() + m_textY + y;
    std::vector<int> shown = ShownText();
    size_t const first = std::min(static_cast<size_t>(std::max(m_first, 0)), shown.size());
    std::vector<int> visible(shown.begin() + static_cast<ptrdiff_t>(first), shown.end());
    visible.push_back(0);
    // The 1 switches word wrap off whatever the flags say, since the field has a single line; only
    // the two centring flags are passed on.
    int32_t const mode = 1 | TextModeOfFlags(m_flags & (CNTRL_CENTERH | CNTRL_CENTERV));
    // Into the text area, which ends before the right border: the whole
    // control's width from the text's offset ran the text into the border.
    m_cache.Draw(this, visible.data(), ox, oy, m_textW, m_textH, mode);
    if (!m_focus || !m_caretShown || !m_caretBitmap || m_state == XGUI_DISABLED
        || !Render::Instance().IsApplicationActive())
        return;
    int32_t cy = oy + 2;
    if (m_flags & CNTRL_CENTERV)
        cy += (m_textH - m_caretBitmap->GetHeight()) / 2;
    // The caret stands after the visible characters before it. For centred text the whole shown
    // text's offset is added, the same one CaretToClick allows for, so both must change together.
    int32_t cx = ox + Width(shown, first, static_cast<size_t>(std::max(m_caret, 0)));
    if (m_flags & CNTRL_CENTERH)
        cx += m_textW / 2 - Width(shown, 0, shown.size()) / 2;
    Render::Instance().Blit(m_caretBitmap, cx, cy, 255);
}
