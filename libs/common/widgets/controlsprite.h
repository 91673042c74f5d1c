#pragma once

#include "groundwork/gui/canvas.h"
#include "groundwork/render/sprite.h"

#include <cstdint>
#include <vector>

class Bitmap;

// A canvas that shows one frame of a sprite sheet at a time. Not copied,
// as no control is.
class CControlSprite : public Canvas {
public:
    using Canvas::Create;
    CControlSprite() = default;
    // Leaves the window that holds it.
    ~CControlSprite() override;
    CControlSprite(CControlSprite const&) = delete;
    CControlSprite& operator=(CControlSprite const&) = delete;

    // A canvas of w x h at (x, y) showing `bitmap` (not owned; it must
    // outlive the sprite). The frames are those of `frames` up to the first
    // whose x or y is -1, else the sheet's row of frames of width w. 0 for a
    // width or height below 1 (logged) or when the canvas cannot be made.
    // The last three values are not read.
    int32_t Create(
        Bitmap* bitmap, TPoint const* frames, int32_t w, int32_t h, int32_t x, int32_t y, int32_t, int32_t, int32_t);
    // Shows the frame; ignored outside the frames.
    void SetCurrentFrame(int32_t frame);
    void Show();
    void Hide();
    void SetPosition(int32_t x, int32_t y);
    [[nodiscard]] int32_t GetPositionX() const { return GetX(); }
    [[nodiscard]] int32_t GetPositionY() const { return GetY(); }
    [[nodiscard]] std::vector<TPoint> const& GetFrames() const { return m_frames; }

private:
    std::vector<TPoint> m_frames;
};
