/*
 * Keeps the position, state, text, bitmaps and animations that a GUI control shares with its
 * window, and turns each visible change into a redraw request. State changes go through SetState,
 * which picks one of four slots (released, pressed, highlight, disabled); DrawStateBitmap then
 * paints the bitmap held in that slot. Animations work by replacing that slot bitmap: TimerHandler
 * receives the ticks, steps the frames of the present state's slot, and on the 20 tick also runs
 * the anim lines, small scripts that choose which animation plays next. Bitmaps, animations, font
 * and window are held as plain pointers that are not freed here, so they must outlive their use by
 * the control.
 */
#include "groundwork/gui/controlbase.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/mousebase.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/log/log.h"
#include "groundwork/random/random.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/render.h"

#include <algorithm>
#include <strings.h>

namespace {

ox::log::Log const log("gui.control.controlbase");

// Indexed by slot, in the order SlotOfState gives. The disabled slot, 3, has no flag, so a slot
// must be checked to be below 3 before it is used as an index here.
constexpr int32_t kSlotFlags[3] = { CNTRL_ANIMNORMAL, CNTRL_ANIMPRESSED, CNTRL_ANIMHIGHLIGHT };

bool SameName(std::string const& a, char const* b) { return ::strcasecmp(a.c_str(), b) == 0; }

} // namespace

// Puts itself at the head of the control's chain and remembers the previous head. Since the
// destructor simply puts that previous head back, watches on one control must end in the reverse
// order of their creation, as nested locals do.
CControlBase::Watch::Watch(CControlBase* control)
    : m_control(control)
    , m_outer(control->m_watches)
{
    control->m_watches = this;
}

// A null m_control means the control died first, and its memory must not be touched.
CControlBase::Watch::~Watch()
{
    if (m_control)
        m_control->m_watches = m_outer;
}

CControlBase::CControlBase() = default;

CControlBase::~CControlBase()
{
    // Every watch still in the chain learns that the control is gone, which also keeps its
    // destructor from writing into freed memory.
    for (Watch* watch = m_watches; watch; watch = watch->m_outer)
        watch->m_control = nullptr;
    // The derived part has already been destroyed at this point, so the base's own Destroy is
    // named outright.
    CControlBase::Destroy();
    if (m_listedIn)
        m_listedIn->Forget(this);
}

// Maps a state to its index in m_bitmaps and m_anims. A state without a picture, such as
// XGUI_HIDDEN, gives -1, which callers must test before indexing.
int CControlBase::SlotOfState(int32_t state)
{
    switch (state) {
    case XGUI_RELEASED:
        return 0;
    case XGUI_PRESSED:
        return 1;
    case XGUI_HIGHLIGHT:
        return 2;
    case XGUI_DISABLED:
        return 3;
    default:
        return -1;
    }
}

void CControlBase::DrawStateBitmap(int32_t x, int32_t y)
{
    if (!(m_flags & CNTRL_HASBITMAP))
        return;
    int const slot = SlotOfState(m_state);
    if (slot >= 0)
        DrawBitmap(m_bitmaps[slot], x, y);
}

bool CControlBase::WindowIsActive() const { return !m_window || m_window->IsActive(); }

// The size has to be stored before SetTextArea runs, because that clamps against GetWidth and
// GetHeight. A control of 100 by 20 starts with a text area of 0, 0, 100, 20.
int32_t CControlBase::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags)
{
    m_id = id;
    m_x = x;
    m_y = y;
    m_width = w;
    m_height = h;
    m_flags = flags;
    SetTextArea(0, 0, w, h);
    return 1;
}

int32_t CControlBase::Create(int32_t id)
{
    m_id = id;
    return 1;
}

// Clearing the id means that GetCtrl and InternalMsgHandler no longer match the control under its
// old number.
int32_t CControlBase::Destroy()
{
    RemoveAllTimers();
    m_id = 0;
    return 1;
}

CControlBase* CControlBase::Clone() { return nullptr; }

int32_t CControlBase::LoseHotKey()
{
    // Acts on the value 2 alone. The state is assigned directly, so SetState's handling of the
    // saved state, the animation timers and the hover highlight does not take place.
    if (m_hotkeyDown == 2) {
        m_hotkeyDown = 0;
        m_state = XGUI_RELEASED;
        Invalidate();
        Notify(2);
    }
    return 1;
}

// The font is stored before the colour is applied, so that SetTextColor creates the colour in the
// new font. A null colour keeps the present one and asks for no redraw.
int32_t CControlBase::SetFont(CFont* font, TRGBA* colour)
{
    m_font = font;
    if (colour)
        SetTextColor(*colour);
    return 1;
}

int32_t CControlBase::SetTextColor(TRGBA colour)
{
    m_textColour = colour;
    if (m_font)
        m_font->CreateColor(colour);
    Invalidate();
    return 1;
}

TRGBA CControlBase::GetTextColor() const { return m_textColour; }

int32_t CControlBase::SetBitmap(
    Bitmap const* normal, Bitmap const* pressed, Bitmap const* highlight, Bitmap const* disabled)
{
    // A missing bitmap stays a null clip, which leaves its slot empty; DrawBitmap accepts that and
    // draws nothing.
    auto clip = [](Bitmap const* bitmap) { return bitmap ? bitmap->ToBitmapClip() : nullptr; };
    return SetBitmap(clip(normal), clip(pressed), clip(highlight), clip(disabled));
}

int32_t CControlBase::SetBitmap(
    BitmapClip const* normal, BitmapClip const* pressed, BitmapClip const* highlight, BitmapClip const* disabled)
{
    m_bitmaps[0] = normal;
    m_bitmaps[1] = pressed;
    m_bitmaps[2] = highlight;
    m_bitmaps[3] = disabled;
    // Clips are fitted to the size the control has now; SetSize repeats this when the size
    // changes.
    for (BitmapClip const* clip : m_bitmaps)
        if (clip)
            clip->Resize(m_width, m_height);
    Invalidate();
    return 1;
}

CTooltip* CControlBase::GetTooltip() { return nullptr; }

CControlBase* CControlBase::GetCtrl(int32_t id) { return id == m_id ? this : nullptr; }

CControlBase* CControlBase::GetGuiCtrl(int32_t) { return nullptr; }

int32_t CControlBase::SetDefault() { return 1; }

void CControlBase::SetID(int32_t id) { m_id = id; }

int32_t CControlBase::GetID() const { return m_id; }

int32_t CControlBase::GetPos(int32_t& x, int32_t& y) const
{
    x = m_x;
    y = m_y;
    return 1;
}

int32_t CControlBase::GetX() const { return m_x; }

int32_t CControlBase::GetY() const { return m_y; }

int32_t CControlBase::SetPos(int32_t x, int32_t y)
{
    if (x == m_x && y == m_y)
        return 1;
    // One request before the move and one after it: the first covers the old place, which must be
    // repainted without the control, the second the new place.
    Invalidate();
    m_x = x;
    m_y = y;
    Invalidate();
    // The mouse area follows the control's full rectangle again, so an area set through
    // SetMouseAreaXYWH has to be set anew after a move. SetSize does the same.
    m_mouseArea.SetXYWH(x, y, GetWidth(), GetHeight());
    if (m_window)
        m_window->SetDirtyRegion();
    return 1;
}

int32_t CControlBase::GetSize(int32_t& w, int32_t& h) const
{
    w = GetWidth();
    h = GetHeight();
    return 1;
}

int32_t CControlBase::SetSize(int32_t w, int32_t h)
{
    if (w == m_width && h == m_height)
        return 1;
    Invalidate();
    m_width = w;
    m_height = h;
    m_mouseArea.SetXYWH(GetX(), GetY(), w, h);
    for (BitmapClip const* clip : m_bitmaps)
        if (clip)
            clip->Resize(GetWidth(), GetHeight());
    // Passing the text area through its own setter cuts it to the new size but does not widen it.
    // A text width of 100 becomes 60 when the control shrinks to 60, and stays 60 if the control
    // then grows back to 100.
    SetTextArea(m_textX, m_textY, m_textW, m_textH);
    Invalidate();
    if (m_window)
        m_window->SetDirtyRegion();
    return 1;
}

int32_t CControlBase::GetWidth() const { return m_width; }

int32_t CControlBase::GetHeight() const { return m_height; }

int32_t CControlBase::SetHotkey(SpecialKey key)
{
    m_hotkey = key;
    return 1;
}

SpecialKey CControlBase::GetHotkey() const { return m_hotkey; }

int32_t CControlBase::SetFlag(int32_t flags)
{
    m_flags |= flags;
    return 1;
}

int32_t CControlBase::GetFlags() const { return m_flags; }

int32_t CControlBase::GetParent(int32_t* id, CWindowBase** window) const
{
    // The id is required and the window optional: without a place for the id nothing is written
    // and the result is 0.
    if (!id)
        return 0;
    *id = m_parentId;
    if (window)
        *window = m_window;
    return 1;
}

int32_t CControlBase::GetParentId() const { return m_parentId; }

int32_t CControlBase::SetParent(int32_t id, CWindowBase* window)
{
    m_parentId = id;
    m_window = window;
    // The window's choice, not the last window's: a control moved to a
    // window without the flag dims again when that window is inactive.
    m_highlightIfInactive = window && (window->GetFlags() & XWIN_HIGHLIGHTIFINACTIVE) ? 1 : 0;
    return 1;
}

CWindowBase* CControlBase::GetParentWindow() const { return m_window; }

int32_t CControlBase::RemoveFlag(int32_t flags)
{
    m_flags &= ~flags;
    Invalidate();
    return 1;
}

int32_t CControlBase::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t, void*)
{
    // Message 8 carries the pointer position in a and b; other messages are answered with 1 and
    // ignored. A hidden control leaves m_mouseOver as it was.
    if (msg != 8 || m_state == XGUI_HIDDEN)
        return 1;
    bool const inside = m_mouseArea.IsPntInRect(static_cast<int32_t>(a), static_cast<int32_t>(b)) != 0;
    // m_mouseOver turns a stream of positions into single events: 24 is sent once on entering and
    // 25 once on leaving. A disabled control still tracks the pointer but sends neither, and
    // SetState later reads the flag to choose between released and highlight.
    if (inside && m_mouseOver == 0) {
        m_mouseOver = 1;
        if (m_state != XGUI_DISABLED)
            Notify(24);
    } else if (!inside && m_mouseOver == 1) {
        m_mouseOver = 0;
        if (m_state != XGUI_DISABLED)
            Notify(25);
    }
    return 1;
}

int32_t CControlBase::InternalMsgHandler(int32_t id, int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    return id == m_id ? GuiMsgHandler(msg, a, b, c, p) : 1;
}

void CControlBase::Draw(int32_t x, int32_t y)
{
    if (GetState() == XGUI_HIDDEN)
        return;
    int const left = x + GetX() + m_bitmapX;
    int const top = y + GetY() + m_bitmapY;
    Render& render = Render::Instance();
    // A colour with alpha 0 counts as not set. The border is drawn after the fill so that it stays
    // visible on top of it.
    if (m_background.a != 0)
        render.FillRect(left, top, GetWidth(), GetHeight(), m_background);
    if (m_borderWidth > 0 && m_borderColour.a != 0)
        render.FrameRect(left, top, GetWidth(), GetHeight(), m_borderColour, m_borderWidth);
}

// Takes a rectangle relative to the control, cuts it to the control and shifts it by the control's
// and the window's position. With a 40 by 20 control at 10, 5 in a window at 100, 50, the
// rectangle 30, 10, 20, 20 is cut to 30, 10, 10, 10 and reported as 140, 65, 10, 10.
void CControlBase::InvalidateRect(render::Rectangle<int> const& rect)
{
    if (!IsVisible())
        return;
    render::Rectangle<int> const cut = rect.Intersect({ 0, 0, GetWidth(), GetHeight() });
    if (cut.IsEmpty())
        return;
    int const wx = m_window ? m_window->GetX() : 0;
    int const wy = m_window ? m_window->GetY() : 0;
    Render::Instance().InvalidateArea(cut.x + GetX() + wx, cut.y + GetY() + wy, cut.width, cut.height);
}

// Unlike the other overload, this one expects coordinates relative to the window, as Invalidate
// passes them, and does not cut them to the control.
void CControlBase::InvalidateRect(CRect const* rect)
{
    if (!rect || !IsVisible())
        return;
    int const wx = m_window ? m_window->GetX() : 0;
    int const wy = m_window ? m_window->GetY() : 0;
    Render::Instance().InvalidateArea(rect->left + wx, rect->top + wy, rect->Width(), rect->Height());
}

void CControlBase::Invalidate()
{
    if (!IsVisible())
        return;
    CRect rect;
    rect.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    InvalidateRect(&rect);
}

// Returns 0 when the state is already set and 1 otherwise. The state that ends up stored may
// differ from the one asked for, because a release can bring back a saved state or turn into a
// highlight.
int32_t CControlBase::SetState(int32_t s)
{
    if (s == m_state)
        return 0;
    // The animation of the state being left stops.
    int const leaving = SlotOfState(m_state);
    // Timers are identified by their delay, so the one to remove is found through the animation of
    // the slot being left.
    if (leaving >= 0 && leaving < 3 && (m_flags & kSlotFlags[leaving]) && m_anims[leaving])
        RemoveTimer(m_anims[leaving]->delay);

    // Begins the slot's animation from its start. The rewind comes before Current is read, so that
    // the slot does not show the frame where the last run stopped.
    auto start = [this](int slot) {
        if ((m_flags & kSlotFlags[slot]) && m_anims[slot]) {
            AddTimer(m_anims[slot]->delay);
            m_anims[slot]->Rewind();
            m_bitmaps[slot] = m_anims[slot]->Current();
        }
    };
    switch (s) {
    case XGUI_PRESSED:
        start(1);
        m_savedState = kNoSavedState;
        break;
    case XGUI_RELEASED:
        start(0);
        // Releasing a control that was disabled or hidden returns it to what it was before. A
        // highlighted control that is hidden, then disabled, then released goes back to
        // XGUI_HIGHLIGHT: hiding saved that state, and disabling a hidden control left the saved
        // value alone.
        if (m_savedState != kNoSavedState && m_savedState != XGUI_DISABLED) {
            s = m_savedState;
            m_savedState = kNoSavedState;
        }
        break;
    case XGUI_HIGHLIGHT:
        start(2);
        m_savedState = kNoSavedState;
        break;
    case XGUI_DISABLED:
        // Pressed is a passing state and hidden is not one to come back to, so in both cases the
        // earlier saved value stays.
        if (m_state != XGUI_PRESSED && m_state != XGUI_HIDDEN)
            m_savedState = m_state;
        break;
    case XGUI_HIDDEN:
        // Neither pressed nor disabled: a disabled control keeps the state it
        // had before it was disabled.
        if (m_state != XGUI_PRESSED && m_state != XGUI_DISABLED)
            m_savedState = m_state;
        break;
    default:
        m_savedState = kNoSavedState;
        break;
    }
    // Invalidate does nothing for a hidden control, so it is called on both sides of the
    // assignment: this call covers a control about to be hidden, the one after it a control that
    // has just been shown.
    Invalidate();
    // With the pointer still over the control a release ends as highlight, since GuiMsgHandler
    // sends its enter event once and would not raise it again.
    if (m_mouseOver && s == XGUI_RELEASED)
        s = XGUI_HIGHLIGHT;
    m_state = s;
    Invalidate();
    if (glb && glb->mouse)
        glb->mouse->MakeDirty();
    return 1;
}

int32_t CControlBase::GetState() const { return m_state; }

int32_t CControlBase::SetCntrlMessagingSystem(int32_t value)
{
    m_messagingSystem = value;
    return 1;
}

int32_t CControlBase::DrawBitmap(Bitmap const* bitmap, int32_t x, int32_t y)
{
    if (!bitmap)
        return 1;
    return DrawBitmap(bitmap->ToBitmapClip(), x, y);
}

// Three ways of drawing are tried in order, and the first that applies wins: tiling, a source
// rectangle set by SetBkgClip, then a plain copy of at most the control's size, cut to
// m_clipParent if the flag asks for it.
int32_t CControlBase::DrawBitmap(BitmapClip const* clip, int32_t x, int32_t y)
{
    if (!clip)
        return 1;
    Render& render = Render::Instance();
    int const tx = x + GetX() + m_bitmapX;
    int const ty = y + GetY() + m_bitmapY;
    int const cw = GetWidth();
    int const ch = GetHeight();
    if (m_flags & CNTRL_TILED) {
        DrawTiledBitmap(tx, ty, cw, ch, clip);
        return 1;
    }
    if (!m_bkgClip.IsEmpty()) {
        render.Blit(clip, tx, ty, m_bkgClip.left, m_bkgClip.top, m_bkgClip.Width(), m_bkgClip.Height(), m_opacity);
        return 1;
    }
    int w = std::min(cw, clip->GetWidth());
    int h = std::min(ch, clip->GetHeight());
    if (!(m_flags & CNTRL_CLIPBYPARENT) || !m_clipParent) {
        render.Blit(clip, tx, ty, 0, 0, w, h, m_opacity);
        return 1;
    }
    int32_t px = 0;
    int32_t py = 0;
    int32_t pw = 0;
    int32_t ph = 0;
    m_clipParent->GetPos(px, py);
    m_clipParent->GetSize(pw, ph);
    // From here ox and oy are the control's offset inside the clipping parent; both positions are
    // in the same coordinates.
    int ox = GetX() - px;
    int oy = GetY() - py;
    // Entirely outside the parent. An image that just touches the left or top edge, with ox + w
    // equal to 0, passes this test and is dropped by the size check before the blit.
    if (ox + w < 0 || oy + h < 0 || ox >= pw || oy >= ph)
        return 1;
    int sx = 0;
    int sy = 0;
    // What hangs over the left edge is skipped in the source. With the parent at 50 and a 30 wide
    // image at 40, ox is -10, so sx becomes 10, w becomes 20 and drawing starts at the parent's
    // edge.
    if (ox < 0) {
        sx = -ox;
        w += ox;
        ox = 0;
    }
    if (oy < 0) {
        sy = -oy;
        h += oy;
        oy = 0;
    }
    // The right and bottom cuts must come after the left and top ones, because they measure the
    // room left from the corrected ox and oy.
    w = std::min(w, pw - ox);
    h = std::min(h, ph - oy);
    if (w > 0 && h > 0)
        render.Blit(clip, x + px + ox + m_bitmapX, y + py + oy + m_bitmapY, sx, sy, w, h, m_opacity);
    return 1;
}

// Fills the area with whole tiles, then the partial column at the right, the partial row at the
// bottom and the corner between them. An area of 70 by 50 with a 32 by 32 tile gets two whole
// tiles, one strip of 6 by 32, two of 32 by 18 and a corner of 6 by 18.
void CControlBase::DrawTiledBitmap(int x, int y, int w, int h, BitmapClip const* clip)
{
    // The tile size is a divisor below, so an empty clip has to be turned away first.
    if (!clip || clip->GetWidth() <= 0 || clip->GetHeight() <= 0)
        return;
    Render& render = Render::Instance();
    int const cw = clip->GetWidth();
    int const ch = clip->GetHeight();
    int const columns = w / cw;
    int const rows = h / ch;
    int const restW = w % cw;
    int const restH = h % ch;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            render.Blit(clip, x + column * cw, y + row * ch, 0, 0, cw, ch, m_opacity);
    if (restW > 0)
        for (int row = 0; row < rows; ++row)
            render.Blit(clip, x + columns * cw, y + row * ch, 0, 0, restW, ch, m_opacity);
    if (restH > 0)
        for (int column = 0; column < columns; ++column)
            render.Blit(clip, x + column * cw, y + rows * ch, 0, 0, cw, restH, m_opacity);
    if (restW > 0 && restH > 0)
        render.Blit(clip, x + columns * cw, y + rows * ch, 0, 0, restW, restH, m_opacity);
}

std::string CControlBase::GetText() const { return m_text; }

bool CControlBase::SetText(char const* text)
{
    // Not through a temporary string: a dialog sets the text of every control
    // it builds. Controls that treat their text otherwise override both forms.
    std::string_view const wanted = text ? text : "";
    // Null has become an empty text by now, so passing null clears the control. Equal text returns
    // early and saves the redraw.
    if (wanted == m_text)
        return true;
    m_text.assign(wanted);
    Invalidate();
    return true;
}

bool CControlBase::SetText(std::string const& text)
{
    if (text == m_text)
        return true;
    m_text = text;
    Invalidate();
    return true;
}

bool CControlBase::HighLightIfInactive() const { return m_highlightIfInactive != 0; }

int32_t CControlBase::GetSelected() const { return 0; }

int32_t CControlBase::SetSelected(int32_t) { return 0; }

int32_t CControlBase::GetMouseArea(CRect* area) const
{
    if (area)
        *area = m_mouseArea;
    return 1;
}

int32_t CControlBase::SetMouseAreaXYWH(int32_t x, int32_t y, int32_t w, int32_t h)
{
    m_mouseArea.SetXYWH(x, y, w, h);
    return 1;
}

int32_t CControlBase::SetTextArea(int32_t x, int32_t y, int32_t w, int32_t h)
{
    int32_t const W = GetWidth();
    int32_t const H = GetHeight();
    // In 64 bits: a size from a file may sit at the 32-bit limits.
    auto const clamp = [](int64_t value, int64_t most) {
        return static_cast<int32_t>(std::max<int64_t>(0, std::min(value, most)));
    };
    // The origin is settled first, since the room left for width and height depends on it.
    x = clamp(x, int64_t { W } - 1);
    y = clamp(y, int64_t { H } - 1);
    // A size of -1 asks for the whole control and is then cut to what lies beyond the origin: in a
    // control 100 wide, x 10 with w -1 gives a width of 90. Other negative sizes end as 0.
    if (w == -1)
        w = W;
    if (h == -1)
        h = H;
    w = clamp(w, int64_t { W } - x);
    h = clamp(h, int64_t { H } - y);
    m_textX = x;
    m_textY = y;
    m_textW = w;
    m_textH = h;
    return 1;
}

int32_t CControlBase::GetTextArea(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const
{
    x = m_textX;
    y = m_textY;
    w = m_textW;
    h = m_textH;
    return 1;
}

int32_t CControlBase::GetTextWidth()
{
    if (!m_font) {
        log.Error("CControlBase::GetTextWidth() Not a valid CFont object");
        return 0;
    }
    int32_t const width = m_font->GetTextWidth(m_text.c_str(), -1, -1, 0);
    // The font's own measure stops at 16 bits; a TrueType font can give the
    // whole width of a longer text.
    if (width < 0 || width >= INT16_MAX)
        if (auto* trueType = dynamic_cast<TrueTypeFont*>(m_font))
            return trueType->GetTextBoundingBox(m_text.c_str()).Width();
    return width;
}

int32_t CControlBase::GetTextXOffset() const { return m_textX; }

int32_t CControlBase::GetTextYOffset() const { return m_textY; }

// Shifts what Draw and DrawBitmap paint; the mouse area stays where it is.
int32_t CControlBase::SetBitmapCoords(int32_t x, int32_t y)
{
    m_bitmapX = x;
    m_bitmapY = y;
    return 1;
}

int32_t CControlBase::GetBitmapCoords(int32_t& x, int32_t& y) const
{
    x = m_bitmapX;
    y = m_bitmapY;
    return 1;
}

void CControlBase::HandlePasteFromClipboard(char const*) { }

void CControlBase::SetCursor(std::string const& name) { m_cursor = name; }

// On false the name is left untouched. A true result may still carry an empty name if no cursor
// was set.
bool CControlBase::GetCurrentCursor(int x, int y, std::string& name)
{
    if (!m_mouseArea.IsPntInRect(x, y) || m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return false;
    name = m_cursor;
    return true;
}

// A disabled control counts as visible. A hidden window hides its controls without changing their
// own state, so they reappear with it.
bool CControlBase::IsVisible() const
{
    if (m_window && m_window->IsHidden())
        return false;
    return m_state != XGUI_HIDDEN;
}

void CControlBase::OnGuiCommandMsg(std::string, std::list<std::string> const&) { }

int32_t CControlBase::HitTest(int32_t x, int32_t y)
{
    // A disabled control is still hit; a caller that wants to skip it must look at the state.
    return m_state != XGUI_HIDDEN && m_mouseArea.IsPntInRect(x, y) ? HIT_ON : HIT_NONE;
}

// Gives 1 when the messaging system and state lie in the accepted ranges and the window, if there
// is one, converts to non-zero as well.
CControlBase::operator int() const
{
    bool const ok = (m_messagingSystem == 0 || m_messagingSystem == 1) && m_state >= 0 && m_state <= 2;
    return ok && (!m_window || static_cast<int>(*m_window)) ? 1 : 0;
}

int32_t CControlBase::SetBkgClip(CRect const* rect)
{
    m_bkgClip.Copy(rect);
    // A clip larger than the control is cut at its right and bottom while its origin stays. In a
    // control 50 wide, left 10 and right 80 becomes left 10 and right 60.
    if (m_bkgClip.Width() > GetWidth())
        m_bkgClip.right = m_bkgClip.left + GetWidth();
    if (m_bkgClip.Height() > GetHeight())
        m_bkgClip.bottom = m_bkgClip.top + GetHeight();
    Invalidate();
    return 1;
}

void CControlBase::SetTextOverflow(TextOverflow overflow)
{
    if (overflow == m_textOverflow)
        return;
    m_textOverflow = overflow;
    Invalidate();
}

void CControlBase::SetEllipsisPart(int head, int middle)
{
    m_ellipsisHead = head;
    m_ellipsisMiddle = middle;
    Invalidate();
}

void CControlBase::GetEllipsisPart(int& head, int& middle) const
{
    head = m_ellipsisHead;
    middle = m_ellipsisMiddle;
}

void CControlBase::SetBackgroundColor(Rgba const& colour)
{
    m_background = colour;
    Invalidate();
}

void CControlBase::SetBorderWidth(int width)
{
    m_borderWidth = width;
    Invalidate();
}

void CControlBase::SetBorderColor(Rgba const& colour)
{
    m_borderColour = colour;
    Invalidate();
}

// Takes over appearance, geometry, id, text and state, but not the parent, the hotkey, the cursor,
// the saved state or any timers; those stay as they are in this control.
void CControlBase::Copy(CControlBase& other)
{
    for (int slot = 0; slot < 4; ++slot) {
        m_bitmaps[slot] = other.m_bitmaps[slot];
        m_anims[slot] = other.m_anims[slot];
        m_currentLine[slot] = other.m_currentLine[slot];
        // The line list is shared, not duplicated: a line added to one control later appears in
        // the other too. The sharing also keeps m_currentLine valid if the source control goes
        // first.
        m_lines[slot] = other.m_lines[slot];
    }
    for (int slot = 0; slot < 3; ++slot) {
        m_animMode[slot] = other.m_animMode[slot];
        m_pingPong[slot] = other.m_pingPong[slot];
    }
    m_bitmapX = other.m_bitmapX;
    m_bitmapY = other.m_bitmapY;
    m_textX = other.m_textX;
    m_textY = other.m_textY;
    m_textW = other.m_textW;
    m_textH = other.m_textH;
    m_textColour = other.m_textColour;
    m_font = other.m_font;
    m_bkgClip = other.m_bkgClip;
    m_id = other.m_id;
    m_flags = other.m_flags;
    m_x = other.m_x;
    m_y = other.m_y;
    m_width = other.m_width;
    m_height = other.m_height;
    // Built from the copied geometry, so a special mouse area of the source is not carried over.
    m_mouseArea.SetXYWH(m_x, m_y, m_width, m_height);
    m_text = other.m_text;
    m_state = other.m_state;
}

void CControlBase::OnGuiMsg(std::list<std::string> const& arguments)
{
    // The first element is the command and the rest its arguments, so an empty list has nothing to
    // dispatch, and front and next would be invalid on it.
    if (arguments.empty())
        return;
    std::list<std::string> rest(std::next(arguments.begin()), arguments.end());
    OnGuiCommandMsg(arguments.front(), rest);
}

int32_t CControlBase::SendGUIMessage(int32_t msg, intptr_t, intptr_t b, intptr_t c, void* p)
{
    if (!glb || !glb->windowManager)
        return 0;
    // The control's own window takes the place of the unnamed second argument.
    return glb->windowManager->SendGUIMessage(msg, m_window, b, c, p);
}

// Frame animations and anim lines.

int32_t CControlBase::SetAnimBitmap(TCntrlAnim* anim, int32_t state, int32_t mode)
{
    int slot = -1;
    switch (state) {
    case XGUI_RELEASED:
        slot = 0;
        break;
    case XGUI_PRESSED:
        slot = 1;
        break;
    case XGUI_HIGHLIGHT:
        slot = 2;
        break;
    case XGUI_DISABLED:
        slot = 3;
        break;
    default:
        return 1;
    }
    m_anims[slot] = anim;
    // The disabled slot has no flag, mode or direction. TimerHandler does not step it, so it shows
    // the frame that was current when the animation was set.
    if (slot < 3) {
        m_flags |= kSlotFlags[slot];
        m_animMode[slot] = mode;
        m_pingPong[slot] = 0;
    }
    if (anim) {
        m_bitmaps[slot] = anim->Current();
        AddTimer(anim->delay);
    }
    return 1;
}

int32_t CControlBase::SetFrameRate(int32_t state, int32_t delay)
{
    int first = 0;
    int last = 2;
    switch (state) {
    case XGUI_RELEASED:
        first = 0;
        break;
    case XGUI_PRESSED:
        first = 1;
        break;
    case XGUI_HIGHLIGHT:
        first = 2;
        break;
    default:
        return 1;
    }
    for (int slot = first; slot <= last; ++slot) {
        if (!(m_flags & kSlotFlags[slot]))
            continue;
        if (!m_anims[slot])
            return 0;
        // The old timer must go before the delay is overwritten, because the delay is what
        // identifies it.
        RemoveTimer(m_anims[slot]->delay);
        m_anims[slot]->delay = static_cast<uint32_t>(delay);
        AddTimer(m_anims[slot]->delay);
    }
    return 1;
}

void CControlBase::TimerHandler(uint32_t interval, uint32_t, bool)
{
    // SetAnimLine registers the 20 timer for the scripts. They run on even while the window is
    // hidden, whereas the frame stepping below stops.
    if (interval == 20)
        AnimLineHandlerAll();
    if (m_window && m_window->IsHidden())
        return;
    int const slot = SlotOfState(m_state);
    if (slot < 0 || slot > 2)
        return;
    TCntrlAnim* anim = m_anims[slot];
    // The interval tells which timer fired, so an animation moves on when it equals its own delay.
    // A frame animation with delay 20 shares its tick with the scripts.
    if (!(m_flags & kSlotFlags[slot]) || m_animMode[slot] == ANIM_STOP || !anim || anim->delay != interval)
        return;
    StepAnimation(slot);
}

void CControlBase::StepAnimation(int slot)
{
    TCntrlAnim& anim = *m_anims[slot];
    int32_t const count = anim.Count();
    if (count == 0)
        return;
    int32_t index = anim.Index();
    switch (m_animMode[slot]) {
    case ANIM_ONCE:
    case ANIM_LOOP:
        // With four frames, ANIM_ONCE stays on index 3 while ANIM_LOOP goes from 3 to 0.
        ++index;
        if (index >= count)
            index = m_animMode[slot] == ANIM_LOOP ? 0 : count - 1;
        break;
    case ANIM_PINGPONG:
        // The turn at either end takes a tick of its own, so the end frames show twice: four
        // frames run 0, 1, 2, 3, 3, 2, 1, 0, 0, 1.
        if (m_pingPong[slot] == 0) {
            ++index;
            if (index >= count) {
                m_pingPong[slot] = 1;
                index = count - 1;
            }
        } else {
            --index;
            if (index < 0) {
                m_pingPong[slot] = 0;
                index = 0;
            }
        }
        break;
    case ANIM_LOOPREVERSE:
        --index;
        if (index < 0)
            index = count - 1;
        break;
    default:
        break;
    }
    anim.SetIndex(index);
    // Drawing reads m_bitmaps and not the animation, so the new frame has to be copied there to be
    // seen.
    m_bitmaps[slot] = anim.Current();
    Invalidate();
}

bool CControlBase::SetAnimLine_InsertNewAnimLine(std::vector<TAnimNextLine>& nextLines, char const* name)
{
    TAnimNextLine entry;
    entry.name = name ? name : "";
    nextLines.push_back(std::move(entry));
    return true;
}

int32_t CControlBase::SetAnimLine(int32_t state, char const* name, uint32_t preMin, uint32_t preMax, TCntrlAnim* anim,
    uint32_t postMin, uint32_t postMax, char const* next1, char const* next2, char const* next3, char const* next4,
    char const* next5)
{
    int slot = -1;
    // The state numbers 1 to 4 select slots 1, 0, 2 and 3, so the number itself must not be used
    // as the slot.
    switch (state) {
    case 1:
        slot = 1;
        break;
    case 2:
        slot = 0;
        break;
    case 3:
        slot = 2;
        break;
    case 4:
        slot = 3;
        break;
    default:
        return log.Error("CControlBase::SetAnimLine: Invalid type.") ? 1 : 0;
    }
    if (!m_lines[slot])
        m_lines[slot] = std::make_shared<TAnimLineList>();
    // Each line is its own allocation owned by the list, so the raw pointer in m_currentLine stays
    // valid when more lines are added.
    auto line = std::make_unique<TAnimLine>();
    line->name = name ? name : "";
    line->preMin = preMin;
    line->preMax = preMax;
    line->anim = anim;
    line->postMin = postMin;
    line->postMax = postMax;
    line->start.Update();
    for (char const* next : { next1, next2, next3, next4, next5 })
        if (next)
            SetAnimLine_InsertNewAnimLine(line->next, next);
    m_lines[slot]->push_back(std::move(line));
    AddTimer(20);
    return 1;
}

// Searches one slot's lines, ignoring case; of lines with equal names the first added is found.
TAnimLine* CControlBase::FindLine(int slot, std::string const& name) const
{
    if (!m_lines[slot])
        return nullptr;
    for (auto const& line : *m_lines[slot])
        if (SameName(line->name, name.c_str()))
            return line.get();
    return nullptr;
}

void CControlBase::AnimLineHandlerAll()
{
    for (int slot = 0; slot < 3; ++slot)
        AnimLineHandler(slot);
}

// Advances the slot's script. Steps 0 and 1 set globals and wait for conditions, 2 and 3 wait
// before the animation, 4 and 5 play it, 6 and 7 wait after it, and 8 chooses the next line. A
// slot without a current line starts at the first line of its list.
int32_t CControlBase::AnimLineHandler(int slot)
{
    if (slot < 0 || slot > 2)
        return 0;
    // A reference, so assigning to line below changes the slot's current line itself.
    TAnimLine*& line = m_currentLine[slot];
    if (!line) {
        if (!m_lines[slot] || m_lines[slot]->empty())
            return 0;
        line = m_lines[slot]->front().get();
        line->step = 0;
    }
    auto drawWait = [](uint32_t low, uint32_t high) -> uint32_t { return low + xRand(high - low); };
    // Several steps may pass in one tick, so that those with nothing to wait for cost no time. A
    // line without conditions or waits goes 0, 1, 2, 4, 5 in a single call. The limit of five
    // rounds keeps lines that lead straight to one another from looping here forever.
    for (int round = 0; round < 5 && line; ++round) {
        int const before = line->step;
        switch (line->step) {
        case 0:
            if (line->setOnStart)
                GlobalVar_SetTrue(line->setOnStart);
            if (line->clearOnStart)
                GlobalVar_SetFalse(line->clearOnStart);
            line->step = 1;
            break;
        case 1:
            if ((!line->waitUntilClear || GlobalVar_IsFalse(line->waitUntilClear))
                && (!line->waitUntilSet || GlobalVar_IsTrue(line->waitUntilSet)))
                line->step = 2;
            break;
        case 2:
            line->start.Update();
            // A pair without spread, such as 0 and 0, skips the waiting step. The same holds for
            // the pair after the animation.
            if (line->preMax - line->preMin == 0) {
                line->step = 4;
            } else {
                line->wait = drawWait(line->preMin, line->preMax);
                line->step = 3;
            }
            break;
        case 3:
            if (line->start.Elapsed() > line->wait)
                line->step = 4;
            break;
        case 4:
            if (!line->anim) {
                line->step = 6;
                break;
            }
            // Lends the line's animation to the slot. The flag, the timer and ANIM_ONCE together
            // let TimerHandler play it through once.
            m_anims[slot] = line->anim;
            line->anim->Rewind();
            m_bitmaps[slot] = line->anim->Current();
            m_flags |= kSlotFlags[slot];
            AddTimer(line->anim->delay);
            m_animMode[slot] = ANIM_ONCE;
            m_pingPong[slot] = 0;
            line->step = 5;
            break;
        case 5:
            // TimerHandler moves the frames, and just for the slot of the present state, so a
            // longer animation in another state's slot waits here. The last frame ends the step as
            // soon as it is reached.
            if (!m_anims[slot] || m_anims[slot]->Index() >= m_anims[slot]->Count() - 1) {
                if (m_anims[slot]) {
                    // Needs the animation's delay, so it must happen before the slot's pointer is
                    // cleared.
                    RemoveTimer(m_anims[slot]->delay);
                    m_anims[slot]->Rewind();
                }
                m_anims[slot] = nullptr;
                m_flags &= ~kSlotFlags[slot];
                m_animMode[slot] = ANIM_ONCE;
                m_pingPong[slot] = 0;
                line->step = 6;
            }
            break;
        case 6:
            line->start.Update();
            if (line->postMax - line->postMin == 0) {
                line->step = 8;
            } else {
                line->wait = drawWait(line->postMin, line->postMax);
                line->step = 7;
            }
            break;
        case 7:
            if (line->start.Elapsed() > line->wait)
                line->step = 8;
            break;
        case 8: {
            // Entries beyond the eighth candidate are not drawn from.
            TAnimNextLine const* candidates[8] {};
            size_t count = 0;
            for (auto const& entry : line->next) {
                if (entry.mustBeSet && !GlobalVar_IsTrue(entry.mustBeSet))
                    continue;
                if (entry.mustBeClear && !GlobalVar_IsFalse(entry.mustBeClear))
                    continue;
                if (count < 8)
                    candidates[count] = &entry;
                ++count;
            }
            // Nothing is allowed at the moment; the line stays at step 8 and the choice is tried
            // again on the next tick.
            if (count == 0)
                return 1;
            count = std::min<size_t>(count, 8);
            TAnimNextLine const* chosen = nullptr;
            // The search does not stop at a match, so the last preferred candidate wins. Without
            // one, the choice is random among the candidates.
            for (size_t i = 0; i < count; ++i) {
                TAnimNextLine const* entry = candidates[i];
                if ((entry->preferIfClear && GlobalVar_IsFalse(entry->preferIfClear))
                    || (entry->preferIfSet && GlobalVar_IsTrue(entry->preferIfSet)))
                    chosen = entry;
            }
            if (!chosen)
                chosen = candidates[std::min<size_t>(xRand(static_cast<uint32_t>(count)), count - 1)];
            TAnimLine* next = SameName(chosen->name, "End") ? nullptr : FindLine(slot, chosen->name);
            // Both "End" and a name that is not in this slot finish the chain. With no current
            // line left, the next tick begins again at the first line of the list.
            if (!next) {
                m_anims[slot] = nullptr;
                line = nullptr;
                return 1;
            }
            if (chosen->setOnChoice)
                GlobalVar_SetTrue(chosen->setOnChoice);
            if (chosen->clearOnChoice)
                GlobalVar_SetFalse(chosen->clearOnChoice);
            line = next;
            line->step = 0;
            continue;
        }
        default:
            line->step = 0;
            break;
        }
        // An unchanged step is waiting for time, a global or a frame, so further rounds in this
        // tick would achieve nothing.
        if (line->step == before)
            break;
    }
    return 1;
}
