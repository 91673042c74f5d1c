/*
 * Draws the pointer as an image and marks the areas it leaves and enters for redrawing. Invalidate
 * compares the new place with m_last, which only Draw moves, so it must run before Draw.
 */
#include "groundwork/gui/imagecursor.h"

#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/render.h"
#include "platform/window/cursor.h"

#include <algorithm>

int ClampHotSpot(int value, int extent)
{
    // With an extent of 0 (no image) this is at most -1, hence 0 below; 40 in 32 gives 31.
    int const clamped = std::min(value, extent - 1);
    return clamped < 1 ? 0 : clamped;
}

ImageCursor::ImageCursor(BitmapClip const* image, int hotX, int hotY, int alwaysRedraw)
    : m_image(image)
    , m_alwaysRedraw(alwaysRedraw)
{
    int const width = image ? image->GetWidth() : 0;
    int const height = image ? image->GetHeight() : 0;
    m_last = { 0, 0, width, height };
    m_hotX = ClampHotSpot(hotX, width);
    m_hotY = ClampHotSpot(hotY, height);
}

void ImageCursor::Draw(int x, int y)
{
    m_last.x = x - m_hotX;
    m_last.y = y - m_hotY;
    if (m_image)
        Render::Instance().Blit(m_image, m_last.x, m_last.y, 255);
}

void ImageCursor::Invalidate(int x, int y)
{
    render::Rectangle<int> const next { x - m_hotX, y - m_hotY, m_last.width, m_last.height };
    if (next == m_last && !m_alwaysRedraw)
        return;
    Render::Instance().InvalidateArea(m_last);
    Render::Instance().InvalidateArea(next);
}

// The last drawn area must be repainted, or the image would stay on screen.
void ImageCursor::Deactivate() { Render::Instance().InvalidateArea(m_last); }

void ImageCursor::OnSetCursor() { platform::SetCursor(nullptr); }
