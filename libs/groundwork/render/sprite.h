#pragma once

#include "groundwork/frame/timer.h"
#include "groundwork/gui/canvas.h"

#include <cstdint>
#include <vector>

class Bitmap;
class CDialog;

// The top-left corner of one frame in a sprite sheet.
struct TPoint {
    int32_t x { 0 };
    int32_t y { 0 };
};

// A sprite sheet animated on a dialog: a canvas of one frame's size whose
// bitmap gets the current frame on each tick of the frame delay, stepped by
// the play mode in the low six bits of the base flags:
//   1 loop, 2 stop on the last frame, 4 stop and go back to frame 0,
//   8 ping-pong for ever, 16 ping-pong once and stop on frame 0.
// Only frames 0 .. count - 1 are ever shown.
class CSprite : public CTimer {
public:
    CSprite() = default;
    ~CSprite() override;
    CSprite(CSprite const&) = delete;
    CSprite& operator=(CSprite const&) = delete;

    void TimerHandler(uint32_t interval, uint32_t index, bool last) override;

    // 0 without a sheet. The sheet stays the caller's and must outlive the
    // sprite. A width or height below 1 takes the sheet's. Without `frames`
    // the sheet is one row of frames; with it, the frames are its points up
    // to the first whose x or y is -1 (which ends the list). The canvas is
    // added to `dialog` when one is given, which may go before the sprite;
    // `extra` is kept, unused.
    int32_t Create(CDialog* dialog, Bitmap* sheet, TPoint const* frames, int32_t width, int32_t height, int32_t x,
        int32_t y, int32_t flags, int32_t delay, int32_t extra);

    // 0 stopped, 1 forward, 2 backward; other values are ignored.
    void SetAnimationStatus(int32_t status);
    // Ignored outside 0 .. frame count - 1.
    void SetCurrentFrame(int32_t frame);
    // Ignored below 1; restarts the timer.
    void SetFrameDelay(int32_t delay);
    void SetPosition(int32_t x, int32_t y);
    void SetRelativePosition(int32_t dx, int32_t dy);
    // The size blitted from the sheet and the canvas's size.
    void SetSize(int32_t width, int32_t height);
    void SetBaseFlag(int32_t flags);
    void ClearBaseFlag(int32_t flags);
    [[nodiscard]] int32_t CheckBaseFlag(int32_t flags) const { return (m_flags & flags) > 0 ? 1 : 0; }

    [[nodiscard]] int32_t GetPositionX() const { return m_x; }
    [[nodiscard]] int32_t GetPositionY() const { return m_y; }
    [[nodiscard]] int32_t GetWidth() const { return m_width; }
    [[nodiscard]] int32_t GetHeight() const { return m_height; }
    [[nodiscard]] int32_t GetCurrentFrame() const { return m_current; }
    [[nodiscard]] int32_t GetAnimationStatus() const { return m_status; }
    [[nodiscard]] std::vector<TPoint> const& GetFrames() const { return m_frames; }
    [[nodiscard]] Canvas& GetCanvas() { return m_canvas; }

protected:
    // Takes the canvas out of the window that lists it, if any, and frees the
    // frame bitmap and list.
    void Free();

private:
    void Step();

    Bitmap* m_sheet { nullptr };
    int32_t m_flags { 0 };
    int32_t m_extra { 0 };
    std::vector<TPoint> m_frames;
    int32_t m_current { 0 };
    int32_t m_blitWidth { 0 };
    int32_t m_blitHeight { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    int32_t m_x { 0 };
    int32_t m_y { 0 };
    int32_t m_delay { 0 };
    int32_t m_status { 0 };
    Bitmap* m_frame { nullptr };
    Canvas m_canvas;
};
