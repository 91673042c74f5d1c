/*
 * Runs a scroll bar made of two arrow buttons and a thumb, which are child controls it owns.
 * GuiMsgHandler offers a message to the arrows first, then to the thumb, and then acts on it
 * itself; changes to m_value go through Clamp, and a change made there is reported with
 * Notify(14). The thumb's place follows from the value in UpdateThumbOffset, while DragAfterMouse
 * goes the other way, from the mouse to a value. Create has to run first, because the handler
 * ignores messages until the three children exist.
 */
#include "groundwork/gui/slider.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/render/bitmapclip.h"

#include <algorithm>
#include <limits>

// The press flag and its time are shared by all sliders, so a release seen by one ends the press
// for the others too.
bool CSlider::ms_bPressed = false;
Tick CSlider::ms_lTimeWhenPressed { true };

CSlider::CSlider() = default;

CSlider::~CSlider() { CSlider::Destroy(); }

CButton* CSlider::GetUpButton() const { return m_up.get(); }

CButton* CSlider::GetDownButton() const { return m_down.get(); }

// Takes 64 bits so that callers can add steps without overflow. The lower limit is applied last
// and wins when a page is larger than the range: with 0 to 4 and a page of 10, m_lastStart is -5
// and any value becomes 0.
int32_t CSlider::Clamp(int64_t value) const
{
    if (value > m_lastStart)
        value = m_lastStart;
    if (value < m_min)
        value = m_min;
    return static_cast<int32_t>(value);
}

// The thumb covers the share of the track that a page has of the range. A bar 200 long with
// buttons of 20 has a track of 160; for 0 to 99 and a page of 25 the thumb is 160 * 25 / 100 = 40.
// Multiplying first keeps the fraction from being lost.
int32_t CSlider::ComputeThumbLength(int32_t page) const
{
    int64_t const track = int64_t(Length()) - 2 * int64_t(m_buttonSize);
    int64_t const count = int64_t(m_max) - m_min + 1;
    int64_t length = track * page;
    if (count > 0)
        length /= count;
    return static_cast<int32_t>(std::clamp<int64_t>(length, kMinThumbLength, std::numeric_limits<int32_t>::max()));
}

int32_t CSlider::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t min, int32_t max, int32_t value,
    int32_t page, int32_t flags)
{
    m_id = id;
    m_flags |= flags;
    m_width = w;
    m_height = h;
    m_x = x;
    m_y = y;
    m_min = min;
    m_max = max;
    m_page = page;
    // The last value at which a whole page still fits: a maximum of 99 with a page of 25 gives 75,
    // which covers 75 to 99.
    m_lastStart = static_cast<int32_t>(std::clamp<int64_t>(
        int64_t(max) - page + 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    m_up = std::make_unique<CButton>();
    m_down = std::make_unique<CButton>();
    m_thumb = std::make_unique<CDragbutton>();
    if (IsHorizontal()) {
        // The arrows are squares with the bar's thickness as their side. This must be set before
        // ComputeThumbLength, which takes both buttons off the length.
        m_buttonSize = h;
        // The ids at 10000, 10001 and 10002 above the slider's own are how GuiMsgHandler tells the
        // parts apart in message 1.
        m_up->Create(id + 10000, nullptr, x, y, m_buttonSize, h, XKEY_NONE, 0);
        m_down->Create(id + 10001, nullptr, x + w - m_buttonSize, y, m_buttonSize, h, XKEY_NONE, 0);
        m_thumbLength = ComputeThumbLength(page);
        m_thumb->Create(id + 10002, nullptr, x + m_buttonSize, y, m_thumbLength, m_buttonSize, XKEY_NONE, 0);
        // The arrows' rectangles and the track are where the arrows are.
        m_upRect.SetXYWH(x, y, m_buttonSize, h);
        m_downRect.SetXYWH(x + w - m_buttonSize, y, m_buttonSize, h);
        m_mouseArea.SetXYWH(x + m_buttonSize, y, w - 2 * m_buttonSize, h);
    } else {
        m_buttonSize = w;
        m_up->Create(id + 10000, nullptr, x, y, w, m_buttonSize, XKEY_NONE, CNTRL_HASBITMAP);
        m_down->Create(id + 10001, nullptr, x, y + h - m_buttonSize, w, m_buttonSize, XKEY_NONE, CNTRL_HASBITMAP);
        if (CWinCtrl const* manager = glb ? glb->windowManager : nullptr) {
            BitmapClip const* const* up = manager->GetDefaultArrowUp();
            BitmapClip const* const* down = manager->GetDefaultArrowDown();
            m_up->SetBitmap(up[0], up[1], up[2], up[3]);
            m_down->SetBitmap(down[0], down[1], down[2], down[3]);
        }
        m_thumbLength = ComputeThumbLength(page);
        m_thumb->Create(id + 10002, nullptr, x, y + m_buttonSize, m_buttonSize, m_thumbLength, XKEY_NONE, 0);
        m_upRect.SetXYWH(x, y, w, m_buttonSize);
        m_downRect.SetXYWH(x, y + h - m_buttonSize, w, m_buttonSize);
        m_mouseArea.SetXYWH(x, y + m_buttonSize, w, h - 2 * m_buttonSize);
    }
    // The thumb's offsets count from the bar's corner; Draw adds the bar's position.
    m_thumbX = IsHorizontal() ? m_buttonSize : 0;
    m_thumbY = IsHorizontal() ? 0 : m_buttonSize;
    // The parts were all made just above, so no null check is needed here, unlike in the other
    // loops over Parts.
    for (CControlBase* child : Parts())
        child->SetCntrlMessagingSystem(id);
    // Clamp reads m_min and m_lastStart, so both must be set by now.
    m_value = Clamp(value);
    return 1;
}

// Resetting an empty pointer does nothing, so the parts may already be gone when the destructor
// calls this.
int32_t CSlider::Destroy()
{
    m_up.reset();
    m_down.reset();
    m_thumb.reset();
    return CControlBase::Destroy();
}

int32_t CSlider::SetRange(int32_t min, int32_t max, int32_t page)
{
    m_min = min;
    m_max = max;
    m_page = page;
    m_thumbLength = ComputeThumbLength(page);
    if (m_thumb) {
        if (IsHorizontal())
            m_thumb->SetSize(m_thumbLength, m_buttonSize);
        else
            m_thumb->SetSize(m_buttonSize, m_thumbLength);
    }
    // Has to be renewed before SetValue, which fits the old value into the new range: a value of
    // 75 becomes 25 for 0 to 49 with a page of 25.
    m_lastStart = static_cast<int32_t>(std::clamp<int64_t>(
        int64_t(max) - page + 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return SetValue(m_value);
}

// Keeps the thumb at the size of its bitmap instead of sizing it by the page; without a bitmap it
// falls back to SetRange.
int32_t CSlider::SetRangeFixedDragBitmap(int32_t min, int32_t max, int32_t page)
{
    BitmapClip const* clip = m_thumb ? m_thumb->GetStateBitmap(0) : nullptr;
    if (!clip)
        return SetRange(min, max, page);
    m_min = min;
    m_max = max;
    m_page = page;
    m_thumbLength = std::max((IsHorizontal() ? clip->GetWidth() : clip->GetHeight()) - 1, 0);
    m_thumb->SetSize(clip->GetWidth() + 1, clip->GetHeight() + 1);
    m_lastStart = static_cast<int32_t>(std::clamp<int64_t>(
        int64_t(max) - page + 1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return SetValue(m_value);
}

int32_t CSlider::GetRange(int32_t& min, int32_t& max, int32_t& page) const
{
    min = m_min;
    max = m_max;
    page = m_page;
    return 1;
}

// Sends no Notify(14), so a host that sets the value does not get its own change reported from
// here.
int32_t CSlider::SetValue(int32_t value)
{
    m_value = Clamp(value);
    Invalidate();
    return 1;
}

int32_t CSlider::SetScrollWaitTime(uint32_t ms)
{
    m_waitTime = ms;
    return 1;
}

// Takes the sizes of a vertical bar from the bitmaps in slot 0. It calls the base's SetSize
// because the slider's own would also shift the down arrow and its rectangle, which are placed
// outright here.
void CSlider::ResizeToBitmaps()
{
    if (IsHorizontal() || !(m_flags & CNTRL_HASBITMAP) || !m_up || !m_down || !m_thumb)
        return;
    BitmapClip const* up = m_up->GetStateBitmap(0);
    BitmapClip const* down = m_down->GetStateBitmap(0);
    BitmapClip const* thumb = m_thumb->GetStateBitmap(0);
    if (!up)
        return;
    // The bar keeps its height and takes the arrow's width.
    CControlBase::SetSize(up->GetWidth(), GetHeight());
    m_buttonSize = up->GetHeight();
    m_up->SetSize(GetWidth(), up->GetHeight());
    // A down arrow without a bitmap takes the up arrow's height.
    m_down->SetSize(GetWidth(), down ? down->GetHeight() : m_buttonSize);
    m_down->SetPos(GetX(), GetY() + GetHeight() - m_down->GetHeight());
    if (thumb) {
        m_thumbLength = thumb->GetHeight();
        m_thumb->SetSize(GetWidth(), m_thumbLength);
    }
    m_upRect.SetXYWH(GetX(), GetY(), GetWidth(), m_buttonSize);
    m_downRect.SetXYWH(GetX(), GetY() + GetHeight() - m_down->GetHeight(), GetWidth(), m_down->GetHeight());
    m_mouseArea.SetXYWH(GetX(), GetY() + m_buttonSize, GetWidth(), GetHeight() - 2 * m_buttonSize);
}

void CSlider::UpdateThumbOffset()
{
    // Spreads the values from m_min to m_lastStart over the free track: with a TrackSpace of 120,
    // values 0 to 75 and a value of 25 the offset is 120 * 25 / 75 = 40, and a button of 20 puts
    // the thumb at 60.
    int64_t offset = int64_t(TrackSpace()) * (int64_t(m_value) - m_min);
    // With both limits equal the clamped value is m_min, so the offset is already 0 and the
    // division by zero is left out.
    if (m_lastStart != m_min)
        offset /= int64_t(m_lastStart) - m_min;
    // Half the 32-bit limits leave room for adding the button size.
    int32_t const along = m_buttonSize
        + static_cast<int32_t>(std::clamp<int64_t>(
            offset, std::numeric_limits<int32_t>::min() / 2, std::numeric_limits<int32_t>::max() / 2));
    m_thumbX = IsHorizontal() ? along : 0;
    m_thumbY = IsHorizontal() ? 0 : along;
}

// Puts the start of the thumb at the mouse, wherever on the thumb it was seized.
void CSlider::DragAfterMouse()
{
    int32_t const space = TrackSpace();
    // No room to move the thumb, and no division by a space of 0: the value becomes the allowed
    // one nearest to 0.
    if (space <= 0) {
        m_value = Clamp(0);
    } else {
        int64_t const mouse
            = IsHorizontal() ? int64_t(m_mouseX) - m_buttonSize - GetX() : int64_t(m_mouseY) - m_buttonSize - GetY();
        // The reverse of UpdateThumbOffset: 40 pixels into a space of 120 with values 0 to 75 give
        // 40 * 75 / 120 = 25. A mouse beyond the track gives a value out of range, which Clamp
        // brings back.
        m_value = Clamp(int64_t(m_min) + mouse * (int64_t(m_lastStart) - m_min) / space);
    }
    if (m_thumb)
        m_thumb->SetState(XGUI_PRESSED);
    Invalidate();
}

// The first step of a press happens at once; the time noted here is what HeldArrowStep waits from.
void CSlider::ArrowStep(int direction)
{
    m_value = Clamp(int64_t(m_value) + direction);
    ms_bPressed = true;
    ms_lTimeWhenPressed.Update();
    m_elapsed = 0;
}

// Repeats the step while an arrow is held. Mouse messages drive it, and each call moves one step
// at most, however long the wait has been.
void CSlider::HeldArrowStep()
{
    if (!ms_bPressed)
        return;
    int direction = 0;
    if (m_upRect.IsPntInRect(m_mouseX, m_mouseY))
        direction = -1;
    else if (m_downRect.IsPntInRect(m_mouseX, m_mouseY))
        direction = 1;
    // Off the arrows the press and its time stay as they are, so a return to an arrow after the
    // wait steps at once.
    if (direction == 0)
        return;
    m_elapsed = ms_lTimeWhenPressed.Elapsed();
    if (m_elapsed < m_waitTime)
        return;
    m_value = Clamp(int64_t(m_value) + direction);
    ms_lTimeWhenPressed.Update();
    m_elapsed = 0;
}

void CSlider::PageUpDown()
{
    // Compares the mouse with the thumb along the bar: before it asks for a page back, past its
    // end for a page on, and on the thumb itself for nothing.
    int32_t const mouse = IsHorizontal() ? m_mouseX : m_mouseY;
    int32_t const start = (IsHorizontal() ? GetX() + m_thumbX : GetY() + m_thumbY);
    int request = 0;
    if (mouse < start)
        request = -1;
    else if (mouse >= start + m_thumbLength)
        request = 1;
    if (request == 0)
        return;
    // The first request of a press pages at once, later ones once the
    // track wait has passed since the last page.
    if (ms_bPressed) {
        m_elapsed = ms_lTimeWhenPressed.Elapsed();
        if (m_elapsed < m_trackWait)
            return;
    }
    // A press keeps the direction of its first page. Once the thumb has passed the mouse the
    // request turns round and is refused; otherwise the thumb would jump back and forth.
    if (request > 0 && m_pageDirection != -1) {
        // One less than a page, so that one entry stays in view: from 10 with a page of 25 the
        // value goes to 34, the last entry shown before.
        m_value = Clamp(int64_t(m_value) + m_page - 1);
        m_pageDirection = 1;
    } else if (request < 0 && m_pageDirection != 1) {
        m_value = Clamp(int64_t(m_value) - m_page + 1);
        m_pageDirection = -1;
    } else {
        return;
    }
    ms_bPressed = true;
    ms_lTimeWhenPressed.Update();
    m_elapsed = 0;
    // The next call compares the mouse with the thumb's new place, so the offset is renewed at
    // once.
    UpdateThumbOffset();
}

void CSlider::ReleasePress()
{
    ms_bPressed = false;
    m_elapsed = 0;
}

// Answers 0 for a message that was taken and 1 otherwise, and reads the children's answers the
// same way.
int32_t CSlider::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void*)
{
    if (m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN || !m_up || !m_down || !m_thumb)
        return 1;
    // Kept to find out at the end whether the value changed, whichever branch changed it.
    int32_t const before = m_value;
    for (CButton* arrow : { m_up.get(), m_down.get() }) {
        if (arrow->GuiMsgHandler(msg, a, b, c, nullptr) != 0)
            continue;
        // An arrow held down takes every mouse message: it repeats here.
        if (msg == 8 && c == 1) {
            // HeldArrowStep tests this stored point against the arrows' rectangles, so it is set
            // first.
            m_mouseX = static_cast<int32_t>(a);
            m_mouseY = static_cast<int32_t>(b);
            HeldArrowStep();
            if (m_value != before) {
                UpdateThumbOffset();
                Invalidate();
                Notify(14);
            }
        }
        return 0;
    }
    // Unlike an arrow's, the thumb's answer does not end the handling: the cases below still run
    // and may turn it into 0.
    int32_t answer = m_thumb->GuiMsgHandler(msg, a, b, c, nullptr) == 0 ? 0 : 1;
    BitmapClip const* thumbBitmap = m_thumb->GetStateBitmap(0);
    bool const thumbHasBitmap = thumbBitmap && thumbBitmap->GetWidth() > 0;
    switch (msg) {
    // A negative amount raises the value and a positive one lowers it, by kWheelStep whatever its
    // size.
    case 29:
        if (a < 0)
            m_value = Clamp(int64_t(m_value) + kWheelStep);
        else if (a > 0 && m_value > m_min)
            m_value = Clamp(int64_t(m_value) - kWheelStep);
        answer = 0;
        break;
    case 8: {
        // For message 8, a and b are the mouse position and c is 1 while the button is held.
        int32_t const x = static_cast<int32_t>(a);
        int32_t const y = static_cast<int32_t>(b);
        bool const held = c == 1;
        m_mouseX = x;
        m_mouseY = y;
        if (held)
            HeldArrowStep();
        else
            ReleasePress();
        if (m_mouseArea.IsPntInRect(x, y)) {
            // Without a thumb bitmap the mouse on the track neither pages nor drags here; a drag
            // then moves only through message 1.
            if (!thumbHasBitmap)
                break;
            // The mouse counts as over the track only once it has come there with the button up,
            // so a press begun elsewhere and drawn onto the track is not taken.
            if (m_mouseOver == 0 && !held) {
                m_mouseOver = 1;
            } else if (m_mouseOver == 1 && held) {
                CControlBase::SetState(XGUI_PRESSED);
                if (m_dragging)
                    DragAfterMouse();
                else
                    PageUpDown();
                answer = 0;
            } else if (m_mouseOver == 1 && !held && m_state == XGUI_PRESSED) {
                // Letting go ends the drag and frees the paging direction for the next press.
                m_dragging = 0;
                m_pageDirection = 0;
                CControlBase::SetState(XGUI_RELEASED);
                answer = 0;
            }
        } else if (m_mouseOver != 2) {
            // A press begun on the track goes on outside it: a drag still follows the mouse, but
            // paging does not repeat.
            if (held && m_state == XGUI_PRESSED) {
                if (m_dragging)
                    DragAfterMouse();
                Invalidate();
                answer = 0;
            } else if (!held && m_state == XGUI_PRESSED) {
                m_dragging = 0;
                m_pageDirection = 0;
                m_mouseOver = 0;
                CControlBase::SetState(XGUI_RELEASED);
            }
        }
        if (!WindowIsActive() && m_state == XGUI_HIGHLIGHT) {
            m_pageDirection = 0;
            CControlBase::SetState(XGUI_RELEASED);
            m_mouseOver = 0;
        }
        break;
    }
    case 1:
        // b is the id of the part. Seizing the thumb starts the drag and moves the value at once
        // to the mouse position last stored.
        if (b == m_id + 10002) {
            m_dragging = 1;
            DragAfterMouse();
        } else if (b == m_id + 10000) {
            ArrowStep(-1);
        } else if (b == m_id + 10001) {
            ArrowStep(1);
        }
        Invalidate();
        break;
    default:
        break;
    }
    // A message gives one notification at most from here, and none when Clamp left the value as it
    // was.
    if (m_value != before) {
        UpdateThumbOffset();
        Notify(14);
    }
    return answer;
}

void CSlider::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    // SetValue and SetRange store the value without moving the thumb, so its place is worked out
    // again before drawing.
    UpdateThumbOffset();
    if (m_flags & CNTRL_HASBITMAP) {
        int const slot = SlotOfState(m_state);
        if (slot >= 0)
            DrawBitmap(m_bitmaps[slot], x, y);
    }
    if (m_up)
        m_up->Draw(x, y);
    if (m_down)
        m_down->Draw(x, y);
    // A disabled bar shows no thumb. Otherwise the thumb control gets its real position here,
    // where its offsets are turned into coordinates.
    if (m_thumb && m_state != XGUI_DISABLED) {
        m_thumb->SetPos(GetX() + m_thumbX, GetY() + m_thumbY);
        m_thumb->Draw(x, y);
    }
}

int32_t CSlider::SetPos(int32_t x, int32_t y)
{
    Invalidate();
    // The distances must be taken before the base changes the position; the children and the
    // arrows' rectangles then move by them and keep their places within the bar.
    int32_t const dx = x - GetX();
    int32_t const dy = y - GetY();
    CControlBase::SetPos(x, y);
    for (CControlBase* child : Parts())
        if (child)
            child->SetPos(child->GetX() + dx, child->GetY() + dy);
    m_upRect.Move(dx, dy);
    m_downRect.Move(dx, dy);
    // The base moved the mouse area onto the whole bar: it is the track.
    if (IsHorizontal())
        m_mouseArea.SetXYWH(x + m_buttonSize, y, GetWidth() - 2 * m_buttonSize, GetHeight());
    else
        m_mouseArea.SetXYWH(x, y + m_buttonSize, GetWidth(), GetHeight() - 2 * m_buttonSize);
    Invalidate();
    return 1;
}

int32_t CSlider::SetSize(int32_t w, int32_t h)
{
    // Taken before the base stores the new size. Only the far arrow follows the change: a vertical
    // bar that grows from 200 to 260 moves its down arrow by 60, while the up arrow stays.
    int32_t const dw = w - GetWidth();
    int32_t const dh = h - GetHeight();
    CControlBase::SetSize(w, h);
    if (m_down) {
        if (IsHorizontal())
            m_down->SetPos(m_down->GetX() + dw, m_down->GetY());
        else
            m_down->SetPos(m_down->GetX(), m_down->GetY() + dh);
    }
    if (IsHorizontal()) {
        m_downRect.Move(dw, 0);
        m_mouseArea.SetXYWH(GetX() + m_buttonSize, GetY(), w - 2 * m_buttonSize, h);
    } else {
        m_downRect.Move(0, dh);
        m_mouseArea.SetXYWH(GetX(), GetY() + m_buttonSize, w, h - 2 * m_buttonSize);
    }
    return 1;
}

int32_t CSlider::SetParent(int32_t id, CWindowBase* window)
{
    CControlBase::SetParent(id, window);
    // Before Create and after Destroy the parts are null, hence the check.
    for (CControlBase* child : Parts())
        if (child)
            child->SetParent(id, window);
    return 1;
}

void CSlider::Invalidate()
{
    CControlBase::Invalidate();
    for (CControlBase* child : Parts())
        if (child)
            child->Invalidate();
}

int32_t CSlider::SetState(int32_t s)
{
    // The base sets m_state at the end, so this tests the state being left. GuiMsgHandler calls
    // the base's SetState instead of this one, which changes the bar's state without passing it on
    // to the arrows and the thumb.
    if (m_state == XGUI_RELEASED)
        m_pageDirection = 0;
    for (CControlBase* child : { static_cast<CControlBase*>(m_thumb.get()), static_cast<CControlBase*>(m_up.get()),
             static_cast<CControlBase*>(m_down.get()) })
        if (child)
            child->SetState(s);
    return CControlBase::SetState(s);
}

int32_t CSlider::SetCntrlMessagingSystem(int32_t value)
{
    CControlBase::SetCntrlMessagingSystem(value);
    for (CControlBase* child : Parts())
        if (child)
            child->SetCntrlMessagingSystem(value);
    return 1;
}

// The pointers are for passing a call on to the children; ownership stays with the slider, and an
// entry is null while its part does not exist.
std::array<CControlBase*, 3> CSlider::Parts() const
{
    return { m_up.get(), m_down.get(), m_thumb.get() };
}
