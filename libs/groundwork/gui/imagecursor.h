#pragma once

#include "groundwork/gui/cursor.h"
#include "groundwork/render/rectangle.h"

class BitmapClip;

// A cursor drawn by the GUI from one image, its hot spot on the pointer;
// the system cursor is hidden meanwhile.
class ImageCursor : public Cursor {
public:
    // The image is not owned (the cursor manager's resource keeps it). The
    // hot spot is clamped into the image.
    ImageCursor(BitmapClip const* image, int hotX, int hotY, int alwaysRedraw);

    void Draw(int x, int y) override;
    void Invalidate(int x, int y) override;
    void Activate() override { }
    void Deactivate() override;
    void OnSetCursor() override;

    [[nodiscard]] int HotX() const { return m_hotX; }
    [[nodiscard]] int HotY() const { return m_hotY; }

private:
    BitmapClip const* m_image;
    int m_hotX { 0 };
    int m_hotY { 0 };
    render::Rectangle<int> m_last;
    int m_alwaysRedraw { 0 };
};

// The hot spot coordinate clamped into an extent: at most extent - 1, and
// 0 when that is below 1.
[[nodiscard]] int ClampHotSpot(int value, int extent);
