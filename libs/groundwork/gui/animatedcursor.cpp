/*
 * Draws a frame animation at the pointer, shifted by a hot spot clamped to the picture's size, and
 * requests repaints only when the cursor has moved or its frame has changed. Draw stores the
 * rectangle and frame it painted in m_last and m_lastFrame, and Invalidate compares the coming
 * position and current frame with them.
 */
#include "groundwork/gui/animatedcursor.h"

#include "groundwork/gui/imagecursor.h"
#include "groundwork/render/render.h"
#include "platform/window/cursor.h"

AnimatedCursor::AnimatedCursor(
    std::vector<render::Animation::Frame> const& frames, int width, int height, int hotX, int hotY, bool loop)
    : m_loop(loop)
{
    m_animation.Create(frames, width, height);
    m_last = m_animation.GetBounds();
    m_hotX = ClampHotSpot(hotX, m_last.width);
    m_hotY = ClampHotSpot(hotY, m_last.height);
}

void AnimatedCursor::Draw(int x, int y)
{
    m_last.x = x - m_hotX;
    m_last.y = y - m_hotY;
    m_lastFrame = static_cast<int>(m_animation.GetCurrentFrame());
    if (BitmapClip const* image = m_animation.GetCurrentImage())
        Render::Instance().Blit(image, m_last.x, m_last.y, 255);
}

void AnimatedCursor::Invalidate(int x, int y)
{
    render::Rectangle<int> const next { x - m_hotX, y - m_hotY, m_last.width, m_last.height };
    if (next != m_last) {
        // The old area must be repainted to erase the cursor and the new one to show it.
        Render::Instance().InvalidateArea(m_last);
        Render::Instance().InvalidateArea(next);
    } else if (static_cast<int>(m_animation.GetCurrentFrame()) != m_lastFrame) {
        Render::Instance().InvalidateArea(m_last);
    }
}

void AnimatedCursor::Activate() { m_animation.Play(m_loop); }

void AnimatedCursor::Deactivate()
{
    m_animation.Stop();
    Render::Instance().InvalidateArea(m_last);
}

void AnimatedCursor::OnSetCursor() { platform::SetCursor(nullptr); }
