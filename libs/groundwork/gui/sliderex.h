#pragma once

#include "groundwork/gui/controlbase.h"

#include <array>
#include <memory>

class Bitmap;
class CButton;
class CDragbutton;

// The scroll bar that the list, tree and text views own: a floating-point
// value in [minimum, maximum − page + 1] (the minimum wins when they cross),
// two arrow buttons that step by the button step and repeat on timers, a
// thumb that is dragged, a track that pages on a press and repeats while
// held, and a wheel step. CNTRL_HSLIDER makes it horizontal.
//
// Its three children (arrows id + 10000 and + 10001, thumb id + 10002) are
// owned, kept out of the window's control list, and carry the bar's id as
// messaging-system id, so their notifications come back to the bar (or to
// the owner that gave the bar its own id). The bar reports every change of
// value, programmatic or not, as GUI message 14.
//
// Timers are told apart by their interval: page delay 250, line delay 251,
// page repeat 100, line repeat 101 (SetScrollWaitTime).
class SliderEx : public CControlBase {
public:
    using CControlBase::Create;
    SliderEx();
    ~SliderEx() override;

    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;
    int32_t Destroy() override;
    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    void Invalidate() override;
    int32_t SetState(int32_t s) override;
    int32_t SetCntrlMessagingSystem(int32_t value) override;

    // buttonSize is the arrow height of a vertical bar; a horizontal bar's
    // arrows are square.
    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t buttonSize, int32_t flags);
    int32_t SetRange(int32_t min, int32_t max, int32_t page);
    int32_t SetRangeFixedDragBitmap(int32_t min, int32_t max, int32_t page) { return SetRange(min, max, page); }
    int32_t GetRange(int32_t& min, int32_t& max, int32_t& page) const;
    // Clamps; a change below 0.001 is no change. NaN is ignored.
    int32_t SetValue(double value);
    // The value rounded half up.
    [[nodiscard]] int32_t GetValue() const;
    [[nodiscard]] double GetExactValue() const { return m_value; }
    int32_t SetMouseWheelDelta(int32_t delta);
    int32_t SetButtonDelta(int32_t delta);
    int32_t SetScrollWaitTime(uint32_t ms);
    // Bodies and marks, normal, highlight, pressed; not owned. The thumb
    // bitmaps are composed from them (a vertical bar again at each new range).
    int32_t SetThumbBitmaps(BitmapClip const* bodyNormal, BitmapClip const* bodyHighlight,
        BitmapClip const* bodyPressed, BitmapClip const* markNormal, BitmapClip const* markHighlight,
        BitmapClip const* markPressed);
    // The clips SetThumbBitmaps received, in its order; null outside 0 to 5.
    [[nodiscard]] BitmapClip const* GetThumbClip(int index) const
    {
        return index >= 0 && index < 6 ? m_clips[index] : nullptr;
    }

    // The children, for the dialog loader's button properties; null before
    // Create. Valid while the bar lives.
    [[nodiscard]] CButton* GetUpButton() const;
    [[nodiscard]] CButton* GetDownButton() const;
    [[nodiscard]] CDragbutton* GetDragButton() const { return m_thumb.get(); }
    [[nodiscard]] int32_t GetThumbLength() const { return m_thumbLength; }
    [[nodiscard]] bool IsHorizontal() const { return (m_flags & CNTRL_HSLIDER) != 0; }

    static constexpr int32_t kMinThumbLength = 15;

protected:
    // Which part a point lies on: 0 outside, 1 up arrow, 2 down arrow,
    // 3 thumb, 4 track.
    [[nodiscard]] int SliderPartHitTest(int32_t x, int32_t y) const;
    void UpdateDragPosition();
    void StartAutoPageScroll();
    void EndAutoPageScroll();
    void StartAutoLineScroll();
    void EndAutoLineScroll();
    void OnDragStart();
    void OnDragEnd();
    void DragAfterMouse();
    void PageUpDown();
    void CreateDragBitmaps(int32_t w, int32_t h);
    void CreateAndBlitDragBitmap(
        int32_t w, int32_t h, Bitmap*& target, BitmapClip const* body, BitmapClip const* mark) const;
    void OnMouseMove() { }
    void OnLButtonDown();
    void OnLButtonUp();
    void OnMouseEnter() { }
    void OnMouseLeave() { }

private:
    [[nodiscard]] int32_t Length() const { return IsHorizontal() ? GetWidth() : GetHeight(); }
    [[nodiscard]] int32_t ArrowLength(CControlBase const* arrow) const;
    [[nodiscard]] int32_t ArrowsLength() const;
    [[nodiscard]] int32_t ComputeThumbLength() const;
    void HandThumbBitmaps(bool withDisabled);
    void ReplaceThumbBitmaps(Bitmap* const (&old)[3]);
    void DestroyThumbBitmaps();

    int32_t m_min { 0 };
    int32_t m_max { 0 };
    int32_t m_page { 0 };
    int32_t m_lastStart { 0 };
    int32_t m_thumbX { 0 };
    int32_t m_thumbY { 0 };
    int32_t m_pageDirection { 0 };
    double m_value { 0.0 };
    int32_t m_mouseX { 0 };
    int32_t m_mouseY { 0 };
    int32_t m_dragging { 0 };
    int32_t m_wheelStep { 3 };
    int32_t m_buttonStep { 1 };
    uint32_t m_pageDelay { 250 };
    uint32_t m_lineDelay { 251 };
    uint32_t m_pageRepeat { 100 };
    uint32_t m_lineRepeat { 101 };
    // Owned; released through the bitmap manager. Normal, pressed, highlight.
    Bitmap* m_thumbBitmaps[3] {};
    int32_t m_thumbLength { 0 };
    int32_t m_grabY { 0 };
    int32_t m_grabX { 0 };
    bool m_pageScrolling { false };
    bool m_lineScrolling { false };
    // Bodies then marks, each normal, highlight, pressed; not owned.
    BitmapClip const* m_clips[6] {};
    // The arrows and the thumb, in the order calls are passed on to them;
    // null where absent.
    [[nodiscard]] std::array<CControlBase*, 3> Parts() const;

    std::unique_ptr<CButton> m_up;
    std::unique_ptr<CButton> m_down;
    std::unique_ptr<CDragbutton> m_thumb;
};
