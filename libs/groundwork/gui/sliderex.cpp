/*
 * Implements a scroll bar whose value runs from the minimum to a last start of maximum − page + 1.
 * Arrow presses, track presses, wheel turns, drags and outside calls all end in SetValue, which
 * clamps, places the thumb and then notifies. GuiMsgHandler turns messages into those steps, and
 * TimerHandler repeats them while a press is held. Pixel and value are converted in opposite
 * directions by UpdateDragPosition and DragAfterMouse, so the two formulas must stay matched.
 * Create has to run before the arrows and thumb exist; the code that touches them therefore allows
 * for null.
 */
#include "groundwork/gui/sliderex.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Converting a double outside the int32_t range is undefined in C++, so both ends are caught
// before the cast.
int32_t ClampToInt32(double value)
{
    // The negated test also catches NaN, for which each comparison is false; it comes out as the
    // lowest int32_t.
    if (!(value > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Places and sizes come from resource values, which may be anything: sums
// of them are clamped, never wrapped.
int32_t Clamped(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The id of part `n` (0 up, 1 down, 2 thumb) of the slider `id`; ids near the
// top of the range wrap rather than overflow.
int32_t PartId(int32_t id, uint32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(id) + 10000u + n); }

// The right and bottom edges are excluded: a part at x 10 with width 16 covers 10 to 25, so
// neighbouring parts don't share a pixel. A null part contains nothing.
bool Contains(CControlBase const* control, int32_t x, int32_t y)
{
    return control && x >= control->GetX() && y >= control->GetY() && x < control->GetX() + control->GetWidth()
        && y < control->GetY() + control->GetHeight();
}

} // namespace

SliderEx::SliderEx() = default;

// The children and the composed bitmaps are released here even if the owner never called Destroy.
SliderEx::~SliderEx() { SliderEx::Destroy(); }

CButton* SliderEx::GetUpButton() const { return m_up.get(); }

CButton* SliderEx::GetDownButton() const { return m_down.get(); }

// Measured along the bar's direction; an absent arrow counts as 0, so the length sums work before
// Create.
int32_t SliderEx::ArrowLength(CControlBase const* arrow) const
{
    if (!arrow)
        return 0;
    return IsHorizontal() ? arrow->GetWidth() : arrow->GetHeight();
}

int32_t SliderEx::ArrowsLength() const { return ArrowLength(m_up.get()) + ArrowLength(m_down.get()); }

// The thumb takes the share of the track that the page takes of the range. With a bar 200 long,
// arrows of 16 each, range 0 to 99 and page 25, the track is 168 and the thumb 168 * 25 / 100 =
// 42. The arithmetic is 64-bit because the range and the product can exceed int32_t.
int32_t SliderEx::ComputeThumbLength() const
{
    int64_t const track = int64_t(Length()) - ArrowsLength();
    int64_t const count = int64_t(m_max) - m_min + 1;
    int64_t length = 0;
    if (count > 0)
        length = track * m_page / count;
    else if (IsHorizontal())
        length = track * m_page;
    // A tiny share, or a vertical bar with maximum below minimum, still gets the minimum length,
    // so there is something to grab.
    length = std::clamp<int64_t>(length, kMinThumbLength, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(length);
}

int32_t SliderEx::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t buttonSize, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_value = 1.0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_mouseX = 0;
    m_mouseY = 0;
    // A range of 1 to 1 with page 1 makes the thumb fill the whole track until SetRange supplies
    // real numbers.
    m_min = m_max = m_page = m_lastStart = 1;
    m_mouseArea.SetXYWH(x, y, w, h);
    m_mouseOver = 0;
    m_up = std::make_unique<CButton>();
    m_down = std::make_unique<CButton>();
    m_thumb = std::make_unique<CDragbutton>();
    if (IsHorizontal()) {
        // The arrows must be created before ComputeThumbLength runs, since it subtracts their
        // lengths from the track.
        m_up->Create(PartId(id, 0), nullptr, x, y, h, h, XKEY_NONE, 0);
        m_down->Create(PartId(id, 1), nullptr, Clamped(int64_t { x } + w - h), y, h, h, XKEY_NONE, 0);
        m_thumbLength = ComputeThumbLength();
        m_thumb->Create(
            PartId(id, 2), nullptr, Clamped(int64_t { x } + m_up->GetWidth()), y, m_thumbLength, h, XKEY_NONE, 0);
        m_thumbX = m_up->GetWidth();
        m_thumbY = 0;
    } else {
        m_up->Create(PartId(id, 0), nullptr, x, y, w, buttonSize, XKEY_NONE, CNTRL_HASBITMAP);
        m_down->Create(PartId(id, 1), nullptr, x, Clamped(int64_t { y } + h - buttonSize), w, buttonSize, XKEY_NONE,
            CNTRL_HASBITMAP);
        // Only a vertical bar takes the default arrow bitmaps, and only when a window manager
        // exists; otherwise the arrows are left without them here.
        if (CWinCtrl const* manager = glb ? glb->windowManager : nullptr) {
            BitmapClip const* const* up = manager->GetDefaultArrowUp();
            BitmapClip const* const* down = manager->GetDefaultArrowDown();
            m_up->SetBitmap(up[0], up[1], up[2], up[3]);
            m_down->SetBitmap(down[0], down[1], down[2], down[3]);
        }
        m_thumbLength = ComputeThumbLength();
        m_thumb->Create(
            PartId(id, 2), nullptr, x, Clamped(int64_t { y } + m_up->GetHeight()), w, m_thumbLength, XKEY_NONE, 0);
        m_thumbX = 0;
        m_thumbY = m_up->GetHeight();
    }
    // With the bar's id as their messaging id, the children's presses and releases reach
    // GuiMsgHandler, which tells them apart by part id.
    for (CControlBase* child : Parts())
        child->SetCntrlMessagingSystem(id);
    // Bitmaps composed by a SetThumbBitmaps call made before the thumb existed are given to it
    // here.
    HandThumbBitmaps(false);
    return 1;
}

void SliderEx::HandThumbBitmaps(bool withDisabled)
{
    if (!m_thumb)
        return;
    auto clip = [](Bitmap const* bitmap) { return bitmap ? bitmap->ToBitmapClip() : nullptr; };
    // The composed bitmaps lie in the order normal, pressed, highlight. The disabled slot has no
    // picture of its own and borrows the normal one when asked for.
    m_thumb->SetBitmap(clip(m_thumbBitmaps[0]), clip(m_thumbBitmaps[1]), clip(m_thumbBitmaps[2]),
        withDisabled ? clip(m_thumbBitmaps[0]) : nullptr);
}

void SliderEx::ReplaceThumbBitmaps(Bitmap* const (&old)[3])
{
    if (!m_thumb)
        return;
    // The thumb must never keep a clip of a bitmap that was destroyed.
    BitmapClip const* slots[4];
    for (int slot = 0; slot < 4; ++slot) {
        slots[slot] = m_thumb->GetStateBitmap(slot);
        for (int i = 0; i < 3; ++i)
            if (old[i] && slots[slot] == old[i]->ToBitmapClip())
                slots[slot] = m_thumbBitmaps[i] ? m_thumbBitmaps[i]->ToBitmapClip() : nullptr;
    }
    m_thumb->SetBitmap(slots[0], slots[1], slots[2], slots[3]);
}

void SliderEx::DestroyThumbBitmaps()
{
    for (Bitmap*& bitmap : m_thumbBitmaps) {
        // These bitmaps belong to the bar but are freed through the manager. Clearing each pointer
        // keeps a second Destroy, such as the one from the destructor, from freeing it again.
        if (bitmap)
            BitmapManager::Instance().Destroy(bitmap);
        bitmap = nullptr;
    }
}

int32_t SliderEx::Destroy()
{
    m_up.reset();
    m_down.reset();
    // The thumb goes before the bitmaps because it holds clips taken from them.
    m_thumb.reset();
    DestroyThumbBitmaps();
    m_pageScrolling = false;
    m_lineScrolling = false;
    m_dragging = 0;
    return CControlBase::Destroy();
}

int32_t SliderEx::SetRange(int32_t min, int32_t max, int32_t page)
{
    // An unchanged range returns early, which spares a vertical bar from composing its bitmaps
    // again.
    if (min == m_min && max == m_max && page == m_page)
        return 1;
    m_min = min;
    m_max = max;
    m_page = page;
    m_thumbLength = ComputeThumbLength();
    if (m_thumb) {
        if (IsHorizontal()) {
            m_thumb->SetSize(m_thumbLength, GetHeight());
        } else {
            m_thumb->SetSize(GetWidth(), m_thumbLength);
            // A vertical thumb's picture has to match its new length, so it is composed again and
            // the fresh clips handed over at once, replacing those of the destroyed bitmaps.
            CreateDragBitmaps(GetWidth(), m_thumbLength);
            HandThumbBitmaps(true);
        }
    }
    // The highest value that still shows a full page: 0 to 99 with page 25 gives 75. It must be
    // set before SetValue, which clamps against it.
    m_lastStart = static_cast<int32_t>(std::clamp<int64_t>(
        int64_t(max) - page + 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    // Brings the old value into the new range; if that moves it, the owner is notified from here.
    SetValue(m_value);
    // The thumb's length changed: its place does even when the value stays.
    UpdateDragPosition();
    return 1;
}

int32_t SliderEx::GetRange(int32_t& min, int32_t& max, int32_t& page) const
{
    min = m_min;
    max = m_max;
    page = m_page;
    return 1;
}

int32_t SliderEx::SetValue(double value)
{
    if (std::isnan(value))
        return 1;
    if (value > m_lastStart)
        value = m_lastStart;
    // Tested after the upper bound so that the minimum has the last word when the page is larger
    // than the range.
    if (value < m_min)
        value = m_min;
    // Compared after clamping, so a step against either end sends no notification.
    if (std::fabs(value - m_value) < 0.001)
        return 1;
    // The value and the thumb are both up to date before the notification, so a handler that reads
    // the bar back sees the new state.
    m_value = value;
    UpdateDragPosition();
    Notify(14);
    return 1;
}

// Adding 0.5 before cutting the fraction turns 2.5 into 3 and 2.4 into 2.
int32_t SliderEx::GetValue() const { return ClampToInt32(std::trunc(m_value + 0.5)); }

int32_t SliderEx::SetMouseWheelDelta(int32_t delta)
{
    m_wheelStep = delta;
    return 1;
}

int32_t SliderEx::SetButtonDelta(int32_t delta)
{
    m_buttonStep = delta;
    return 1;
}

int32_t SliderEx::SetScrollWaitTime(uint32_t ms)
{
    m_lineRepeat = ms;
    return 1;
}

int32_t SliderEx::SetThumbBitmaps(BitmapClip const* bodyNormal, BitmapClip const* bodyHighlight,
    BitmapClip const* bodyPressed, BitmapClip const* markNormal, BitmapClip const* markHighlight,
    BitmapClip const* markPressed)
{
    m_clips[0] = bodyNormal;
    m_clips[1] = bodyHighlight;
    m_clips[2] = bodyPressed;
    m_clips[3] = markNormal;
    m_clips[4] = markHighlight;
    m_clips[5] = markPressed;
    Bitmap* const old[3] = { m_thumbBitmaps[0], m_thumbBitmaps[1], m_thumbBitmaps[2] };
    CreateDragBitmaps(60, 30);
    ReplaceThumbBitmaps(old);
    return 1;
}

// The clips are stored as normal, highlight, pressed but the bitmaps as normal, pressed,
// highlight, so the second bitmap takes clips 2 and 5 and the third takes 1 and 4.
void SliderEx::CreateDragBitmaps(int32_t w, int32_t h)
{
    CreateAndBlitDragBitmap(w, h, m_thumbBitmaps[0], m_clips[0], m_clips[3]);
    CreateAndBlitDragBitmap(w, h, m_thumbBitmaps[1], m_clips[2], m_clips[5]);
    CreateAndBlitDragBitmap(w, h, m_thumbBitmaps[2], m_clips[1], m_clips[4]);
}

void SliderEx::CreateAndBlitDragBitmap(
    int32_t w, int32_t h, Bitmap*& target, BitmapClip const* body, BitmapClip const* mark) const
{
    // Without both a body and a mark the present bitmap stays as it is.
    if (!body || !mark)
        return;
    BitmapManager& bitmaps = BitmapManager::Instance();
    if (target)
        bitmaps.Destroy(target);
    // A width or height of zero or less leaves the target null, which is later handed on as a null
    // clip.
    target = w > 0 && h > 0 ? bitmaps.Create(w, h) : nullptr;
    if (!target)
        return;
    body->Resize(w, h);
    Render& render = Render::Instance();
    render.Copy(body, target, 0, 0);
    // The mark goes over the body and is centred: 10 wide on a thumb 60 wide, it starts at 25.
    render.Blit(mark, target, (w - mark->GetWidth()) / 2, (h - mark->GetHeight()) / 2, 255);
}

// The value's share of the range becomes the thumb's share of the free space. With length 200,
// arrows of 16, thumb 42 and last start 75, the space is 126; value 25 from minimum 0 gives 126 *
// 25 / 75 = 42, and the up arrow's 16 makes 58.
void SliderEx::UpdateDragPosition()
{
    double const space = double(Length()) - m_thumbLength - ArrowsLength();
    double offset = space * (m_value - m_min);
    // When only one value is possible it equals the minimum, so the offset is already 0 and the
    // division by zero is skipped.
    if (m_lastStart != m_min)
        offset /= double(m_lastStart) - m_min;
    int32_t const along = ClampToInt32(offset) + ArrowLength(m_up.get());
    m_thumbX = IsHorizontal() ? along : 0;
    m_thumbY = IsHorizontal() ? 0 : along;
    // m_thumbX and m_thumbY follow the value even while the bar is disabled; only the thumb
    // control itself stays put.
    if (m_state != XGUI_DISABLED && m_thumb)
        m_thumb->SetPos(GetX() + m_thumbX, GetY() + m_thumbY);
}

int SliderEx::SliderPartHitTest(int32_t x, int32_t y) const
{
    if (!m_mouseArea.IsPntInRect(x, y))
        return 0;
    // The thumb is asked first because it is drawn last: where parts overlap, the one on top gets
    // the press.
    if (Contains(m_thumb.get(), x, y))
        return 3;
    if (Contains(m_up.get(), x, y))
        return 1;
    if (Contains(m_down.get(), x, y))
        return 2;
    return 4;
}

// Only the first, longer wait starts here; TimerHandler changes over to the repeat interval when
// it runs out.
void SliderEx::StartAutoPageScroll()
{
    m_pageScrolling = true;
    AddTimer(m_pageDelay);
}

void SliderEx::EndAutoPageScroll()
{
    m_pageDirection = 0;
    m_pageScrolling = false;
    // Either timer may be the one running, depending on how long the press has lasted, so both are
    // removed.
    RemoveTimer(m_pageDelay);
    RemoveTimer(m_pageRepeat);
}

void SliderEx::StartAutoLineScroll()
{
    m_lineScrolling = true;
    AddTimer(m_lineDelay);
}

void SliderEx::EndAutoLineScroll()
{
    m_lineScrolling = false;
    RemoveTimer(m_lineDelay);
    RemoveTimer(m_lineRepeat);
}

void SliderEx::OnDragStart()
{
    m_dragging = 1;
    if (!m_thumb)
        return;
    m_thumb->SetState(XGUI_PRESSED);
    // Remembers where inside the thumb it was gripped, so that it doesn't jump to put its corner
    // under the pointer.
    m_grabX = m_mouseX - m_thumb->GetX();
    m_grabY = m_mouseY - m_thumb->GetY();
}

void SliderEx::OnDragEnd()
{
    if (m_thumb)
        m_thumb->SetState(XGUI_RELEASED);
    m_dragging = 0;
    m_pageDirection = 0;
    // A drag passes through fractions; letting go settles on a whole value, so 37.5 becomes 38 and
    // is notified as a change.
    SetValue(GetValue());
}

void SliderEx::DragAfterMouse()
{
    double const space = double(Length()) - m_thumbLength - ArrowsLength();
    // With no free space there is nothing to divide by; 0 is requested and SetValue clamps it into
    // the range.
    if (space <= 0) {
        SetValue(0);
        return;
    }
    // The inverse of UpdateDragPosition. For a bar at 0 with the figures given there, a thumb at
    // 58 gripped at 70 has a grip of 12; moving the pointer to 91 gives 91 − 12 − 16 = 63, and 63
    // * 75 / 126 is value 37.5.
    double const along = IsHorizontal() ? double(m_mouseX) - m_grabX - ArrowLength(m_up.get()) - GetX()
                                        : double(m_mouseY) - m_grabY - ArrowLength(m_up.get()) - GetY();
    double value = along;
    if (m_lastStart != m_min)
        value *= double(m_lastStart) - m_min;
    SetValue(m_min + value / space);
}

// Steps one page towards the pointer. Once the thumb lies under the pointer the repeat ends, so
// holding the track brings the thumb to the pointer and no further.
void SliderEx::PageUpDown()
{
    int32_t const mouse = IsHorizontal() ? m_mouseX : m_mouseY;
    int32_t const start = IsHorizontal() ? GetX() + m_thumbX : GetY() + m_thumbY;
    int32_t const thumb = m_thumb ? (IsHorizontal() ? m_thumb->GetWidth() : m_thumb->GetHeight()) : 0;
    if (mouse < start) {
        m_pageDirection = -1;
    } else if (mouse >= start + thumb) {
        m_pageDirection = 1;
    } else {
        EndAutoPageScroll();
        return;
    }
    SetValue(double(GetValue()) + double(m_pageDirection) * m_page);
}

void SliderEx::OnLButtonDown()
{
    // Arrow and thumb presses arrive separately as message 1 from the child, so only a press on
    // the bare track counts here.
    if (SliderPartHitTest(m_mouseX, m_mouseY) != 4)
        return;
    PageUpDown();
    StartAutoPageScroll();
}

void SliderEx::OnLButtonUp()
{
    if (m_dragging)
        OnDragEnd();
    EndAutoPageScroll();
    EndAutoLineScroll();
}

void SliderEx::TimerHandler(uint32_t interval, uint32_t index, bool last)
{
    bool handled = false;
    if (interval == m_lineDelay) {
        // The change to the repeat timer happens only if the press is still held; the delay timer
        // is removed either way.
        if (m_lineScrolling)
            AddTimer(m_lineRepeat);
        RemoveTimer(m_lineDelay);
        handled = true;
    }
    if (interval == m_pageDelay) {
        if (m_pageScrolling)
            AddTimer(m_pageRepeat);
        RemoveTimer(m_pageDelay);
        handled = true;
    }
    if (interval == m_lineRepeat && m_lineScrolling) {
        // The arrow's own state decides the direction. When neither is pressed, the tick changes
        // nothing but still counts as handled.
        if (m_up && m_up->GetState() == XGUI_PRESSED)
            SetValue(double(GetValue()) - m_buttonStep);
        else if (m_down && m_down->GetState() == XGUI_PRESSED)
            SetValue(double(GetValue()) + m_buttonStep);
        handled = true;
    }
    if (interval == m_pageRepeat && m_pageScrolling) {
        // Paging pauses while the pointer is outside the bar and goes on when it returns, as the
        // timer keeps running.
        if (m_mouseOver == 1)
            PageUpDown();
        handled = true;
    }
    if (!handled)
        CControlBase::TimerHandler(interval, index, last);
}

int32_t SliderEx::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void*)
{
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return 1;
    int32_t answer = 1;
    // The children see each message first; a 0 from one of them is kept as the answer for the
    // cases that don't set their own.
    for (CControlBase* child : Parts())
        if (child && child->GuiMsgHandler(msg, a, b, c, nullptr) == 0)
            answer = 0;
    int32_t const id = m_id;
    switch (msg) {
    case 1:
        if (b == PartId(id, 0)) {
            // Steps start from the rounded value, so a bar resting on a fraction returns to whole
            // numbers.
            SetValue(double(GetValue()) - m_buttonStep);
            StartAutoLineScroll();
        } else if (b == PartId(id, 1)) {
            SetValue(double(GetValue()) + m_buttonStep);
            StartAutoLineScroll();
        } else if (b == PartId(id, 2)) {
            OnDragStart();
        }
        Invalidate();
        return 0;
    case 2:
        if (b == PartId(id, 0) || b == PartId(id, 1))
            EndAutoLineScroll();
        Invalidate();
        return 0;
    case 8: {
        int32_t const x = static_cast<int32_t>(a);
        int32_t const y = static_cast<int32_t>(b);
        bool const moved = x != m_mouseX || y != m_mouseY;
        m_mouseX = x;
        m_mouseY = y;
        if (moved && m_dragging)
            DragAfterMouse();
        bool const inside = m_mouseArea.IsPntInRect(x, y) != 0;
        if (inside && m_mouseOver == 0)
            m_mouseOver = 1;
        else if (!inside && m_mouseOver == 1)
            m_mouseOver = 0;
        // The bar's own state marks the edges of a press, so OnLButtonDown and OnLButtonUp run
        // once each however many mouse messages arrive in between.
        if (c == 1 && m_state != XGUI_PRESSED) {
            // The base method is called on purpose: the bar's SetState would pass the pressed
            // state on to both arrows and the thumb.
            CControlBase::SetState(XGUI_PRESSED);
            OnLButtonDown();
        } else if (c != 1 && m_state == XGUI_PRESSED) {
            CControlBase::SetState(XGUI_RELEASED);
            OnLButtonUp();
        }
        if (!WindowIsActive() && m_state == XGUI_HIGHLIGHT) {
            SetState(XGUI_RELEASED);
            m_pageDirection = 0;
            m_mouseOver = 0;
            m_dragging = 0;
        }
        // A drag or repeat in progress keeps claiming the mouse after the pointer has left the
        // bar.
        if (m_mouseOver == 1 || m_dragging || m_lineScrolling || m_pageScrolling)
            answer = 0;
        return answer;
    }
    case 29:
        // A negative turn raises the value: with the default step of 3, 10 becomes 13.
        if (a < 0)
            SetValue(double(GetValue()) + m_wheelStep);
        else if (a > 0)
            SetValue(double(GetValue()) - m_wheelStep);
        return 0;
    default:
        return answer;
    }
}

int32_t SliderEx::SetPos(int32_t x, int32_t y)
{
    // Invalidated before and after the move, so that both the old and the new place are repainted.
    Invalidate();
    // The offset has to be taken before the base class stores the new position; the children then
    // keep their places relative to the bar.
    int32_t const dx = x - GetX();
    int32_t const dy = y - GetY();
    CControlBase::SetPos(x, y);
    for (CControlBase* child : Parts())
        if (child)
            child->SetPos(child->GetX() + dx, child->GetY() + dy);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    Invalidate();
    return 1;
}

int32_t SliderEx::SetSize(int32_t w, int32_t h)
{
    int32_t const dw = w - GetWidth();
    int32_t const dh = h - GetHeight();
    CControlBase::SetSize(w, h);
    // The down arrow moves with the far end: a vertical bar grown from 200 to 250 pushes it 50
    // lower.
    if (m_down) {
        if (IsHorizontal())
            m_down->SetPos(m_down->GetX() + dw, m_down->GetY());
        else
            m_down->SetPos(m_down->GetX(), m_down->GetY() + dh);
    }
    return 1;
}

int32_t SliderEx::SetParent(int32_t id, CWindowBase* window)
{
    CControlBase::SetParent(id, window);
    for (CControlBase* child : Parts())
        if (child)
            child->SetParent(id, window);
    return 1;
}

void SliderEx::Invalidate()
{
    CControlBase::Invalidate();
    for (CControlBase* child : Parts())
        if (child)
            child->Invalidate();
}

int32_t SliderEx::SetState(int32_t s)
{
    if (m_state == XGUI_RELEASED)
        m_pageDirection = 0;
    int32_t const result = CControlBase::SetState(s);
    for (CControlBase* child : Parts())
        if (child)
            child->SetState(s);
    return result;
}

int32_t SliderEx::SetCntrlMessagingSystem(int32_t value)
{
    CControlBase::SetCntrlMessagingSystem(value);
    for (CControlBase* child : Parts())
        if (child)
            child->SetCntrlMessagingSystem(value);
    return 1;
}

void SliderEx::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    if (m_flags & CNTRL_HASBITMAP) {
        // A state without a bitmap slot gives a negative number, and no background is drawn.
        int const slot = SlotOfState(m_state);
        if (slot >= 0)
            DrawBitmap(m_bitmaps[slot], x, y);
    }
    if (m_up)
        m_up->Draw(x, y);
    if (m_down)
        m_down->Draw(x, y);
    // A disabled bar shows its arrows but no thumb.
    if (m_thumb && m_state != XGUI_DISABLED)
        m_thumb->Draw(x, y);
}

std::array<CControlBase*, 3> SliderEx::Parts() const
{
    return { m_up.get(), m_down.get(), m_thumb.get() };
}
