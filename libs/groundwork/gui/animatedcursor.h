#pragma once

#include "groundwork/gui/cursor.h"
#include "groundwork/render/animation.h"
#include "groundwork/render/rectangle.h"

#include <vector>

// A cursor drawn by the GUI from a frame animation, played when it becomes
// the current cursor (once or in a loop).
class AnimatedCursor : public Cursor {
public:
    // Copies the frames and bounds of `animation`; the clips stay the caller's.
    AnimatedCursor(
        std::vector<render::Animation::Frame> const& frames, int width, int height, int hotX, int hotY, bool loop);

    void Draw(int x, int y) override;
    void Invalidate(int x, int y) override;
    void Activate() override;
    void Deactivate() override;
    void OnSetCursor() override;

    [[nodiscard]] int HotX() const { return m_hotX; }
    [[nodiscard]] int HotY() const { return m_hotY; }
    [[nodiscard]] render::Animation const& GetAnimation() const { return m_animation; }

private:
    render::Animation m_animation;
    int m_hotX { 0 };
    int m_hotY { 0 };
    render::Rectangle<int> m_last;
    int m_lastFrame { -1 };
    bool m_loop { true };
};
