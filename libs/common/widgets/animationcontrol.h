#pragma once

#include "groundwork/frame/timer.h"
#include "groundwork/gui/static.h"
#include "groundwork/value/rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BitmapClip;
class CDialog;
class CResData;
class CAnimationControl;

// 0 the animation ended, 1 a loop completed.
using ANIMSTATE = int32_t;
// 0 forward then backward once, 1 forward once, 2 backward once, 3 forward
// and backward for ever, 4 forward in a loop for ever; 5 (Start only) keeps
// the current style.
using ANIMSTYLE = int32_t;
using AnimationCallback = void (*)(void* user, CAnimationControl* animation, ANIMSTATE state);

// A frame animation on a static control of a dialog, stepped by an object
// timer. Its resource item, named by the animation, holds the frames'
// bitmap, the control's place, the frame size, count and delay, a step the
// control moves by on every frame, an unused flag and, optionally, the name
// of a control that must stay in front:
//
//   Chips = chips.png, 100, 50, 40, 40, 6, 80, 0, 0, 0, IDC_BET
//
// The frames are read row by row from the bitmap. Not copied: the control
// is the object's and the dialog holds its address.
class CAnimationControl : public CTimer {
public:
    CAnimationControl() = default;
    ~CAnimationControl() override;
    CAnimationControl(CAnimationControl const&) = delete;
    CAnimationControl& operator=(CAnimationControl const&) = delete;

    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

    // Reads the item `name` (inside the data chunk with `inDataChunk`) and
    // puts the control into `dialog`, which may go first. 0 (logged) when
    // the item, its bitmap or its frames do not read, a frame has no width
    // or height, or the control cannot be made.
    int Create(CResData* res, char const* name, CDialog* dialog, int stayVisible, AnimationCallback callback,
        void* user, int inDataChunk);
    // Runs the animation in `style` from its first frame (the last for
    // style 2, or `frame` when not -1); without `animate` (and for a style
    // other than 3) shows the final picture at once and calls back with 0.
    void Start(ANIMSTYLE style, int animate, int32_t frame);
    void Stop();
    // Ignored for a frame not below the count.
    void StopAndShowFrame(uint32_t frame);
    void StopAndHide();
    // The animation ends right after this frame is drawn; -1 for none.
    void StopAtFrame(int32_t frame) { m_stopFrame = frame; }
    void Show();
    void Hide();
    // -1 keeps that coordinate.
    void SetPos(int32_t x, int32_t y);
    void GetPos(int32_t& x, int32_t& y) const;
    void SetAnimationCtrlFlags(int32_t flags);
    void ClearAnimationCtrlFlags(int32_t flags);
    // Whether `name` is the animation's, without regard to case.
    [[nodiscard]] int Is(char const* name) const;
    // Stops, frees the frames and takes the control out of the window that
    // lists it, if any. 1.
    int Destroy();

    void SetDeltaX(int32_t step) { m_stepX = step; }
    void SetDeltaY(int32_t step) { m_stepY = step; }
    [[nodiscard]] int32_t GetDeltaX() const { return m_stepX; }
    [[nodiscard]] int32_t GetDeltaY() const { return m_stepY; }
    [[nodiscard]] int32_t GetNumFrames() const { return m_frameCount; }
    [[nodiscard]] int32_t GetCurrentFrame() const { return m_currentFrame; }
    void SetFrameDelay(uint32_t ms) { m_frameDelay = ms; }
    void SetUserData(int32_t value) { m_userData = value; }
    [[nodiscard]] int32_t GetUserData() const { return m_userData; }
    [[nodiscard]] int IsAnimating() const { return m_animating; }
    [[nodiscard]] int32_t GetOriginalPosX() const { return m_startX; }
    [[nodiscard]] int32_t GetOriginalPosY() const { return m_startY; }
    // Null before Create and after Destroy.
    [[nodiscard]] CStatic* GetControl() const { return m_control.get(); }

protected:
    void Draw();

private:
    void HideUnlessStaying();
    void Ended(ANIMSTATE state);

    AnimationCallback m_callback { nullptr };
    void* m_user { nullptr };
    std::unique_ptr<CStatic> m_control;
    BitmapClip const* m_source { nullptr }; // the resources', valid until their Free
    std::vector<std::pair<int32_t, int32_t>> m_frames;
    CRect m_frameRect;
    int32_t m_frameWidth { 0 };
    int32_t m_frameHeight { 0 };
    int32_t m_startX { 0 };
    int32_t m_startY { 0 };
    int32_t m_stepX { 0 };
    int32_t m_stepY { 0 };
    int32_t m_lastY { 0 };
    int32_t m_lastX { 0 };
    ANIMSTYLE m_style { 1 };
    int32_t m_currentFrame { 0 };
    int32_t m_frameCount { 0 };
    uint32_t m_frameDelay { 0 };
    int32_t m_stopFrame { -1 };
    int m_backwards { 0 };
    int m_stayVisible { 0 };
    std::string m_name;
    int32_t m_userData { 0 };
    int m_hidden { 0 };
    int m_animating { 0 };
};
