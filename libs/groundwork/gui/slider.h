#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/value/rect.h"

#include <array>
#include <memory>

class CButton;
class CDragbutton;

// The older stand-alone scroll bar: a whole-number value in [minimum,
// maximum − page + 1], arrows (id + 10000, + 10001) and a thumb (id + 10002)
// owned by the bar and kept out of the window's control list. No timers: an
// arrow click steps once at once, and while an arrow or the track stays held
// the mouse messages step again every scroll wait time (100 ms), timed by a
// press clock that every CSlider of the process shares. The thumb's leading
// edge follows the pointer; the wheel steps by 3. A change made by a message
// is reported as GUI message 14; SetValue reports nothing.
class CSlider : public CControlBase {
public:
    using CControlBase::Create;
    CSlider();
    ~CSlider() override;

    int32_t Destroy() override;
    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    void Invalidate() override;
    int32_t SetState(int32_t s) override;
    int32_t SetCntrlMessagingSystem(int32_t value) override;

    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t min, int32_t max, int32_t value,
        int32_t page, int32_t flags);
    int32_t SetRange(int32_t min, int32_t max, int32_t page);
    // The thumb keeps the size of its normal bitmap.
    int32_t SetRangeFixedDragBitmap(int32_t min, int32_t max, int32_t page);
    int32_t GetRange(int32_t& min, int32_t& max, int32_t& page) const;
    int32_t SetValue(int32_t value);
    [[nodiscard]] int32_t GetValue() const { return m_value; }
    int32_t SetScrollWaitTime(uint32_t ms);
    // Vertical bars with CNTRL_HASBITMAP: the arrows and thumb take the
    // heights of their normal bitmaps at the bar's width.
    void ResizeToBitmaps();

    // Null before Create; valid while the bar lives.
    [[nodiscard]] CButton* GetUpButton() const;
    [[nodiscard]] CButton* GetDownButton() const;
    [[nodiscard]] CDragbutton* GetDragButton() const { return m_thumb.get(); }
    [[nodiscard]] int32_t GetThumbLength() const { return m_thumbLength; }
    [[nodiscard]] bool IsHorizontal() const { return (m_flags & CNTRL_HSLIDER) != 0; }

    static constexpr int32_t kMinThumbLength = 6;
    static constexpr int32_t kWheelStep = 3;

protected:
    void DragAfterMouse();
    // One track request towards the pointer, as the press clock allows.
    void PageUpDown();

private:
    [[nodiscard]] int32_t Length() const { return IsHorizontal() ? GetWidth() : GetHeight(); }
    [[nodiscard]] int32_t TrackSpace() const { return Length() - 2 * m_buttonSize - m_thumbLength; }
    [[nodiscard]] int32_t ComputeThumbLength(int32_t page) const;
    [[nodiscard]] int32_t Clamp(int64_t value) const;
    void UpdateThumbOffset();
    void ArrowStep(int direction);
    void HeldArrowStep();
    void ReleasePress();

    int32_t m_min { 0 };
    int32_t m_max { 0 };
    int32_t m_value { 0 };
    int32_t m_page { 0 };
    int32_t m_lastStart { 0 };
    int32_t m_buttonSize { 16 };
    int32_t m_thumbX { 0 };
    int32_t m_thumbY { 0 };
    int32_t m_thumbLength { kMinThumbLength };
    uint32_t m_waitTime { 100 };
    int32_t m_pageDirection { 0 };
    int32_t m_mouseX { 0 };
    int32_t m_mouseY { 0 };
    int32_t m_dragging { 0 };
    CRect m_upRect;
    CRect m_downRect;
    uint32_t m_elapsed { 0 };
    uint32_t m_trackWait { 100 };
    // The arrows and the thumb, in the order calls are passed on to them;
    // null where absent.
    [[nodiscard]] std::array<CControlBase*, 3> Parts() const;

    std::unique_ptr<CButton> m_up;
    std::unique_ptr<CButton> m_down;
    std::unique_ptr<CDragbutton> m_thumb;

public:
    // Shared by every CSlider: a press on an arrow or the track is held,
    // and when the last step of it was made.
    static bool ms_bPressed;
    static Tick ms_lTimeWhenPressed;
};
