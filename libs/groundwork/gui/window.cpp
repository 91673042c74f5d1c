/*
 * Draws a window, its frame clip first and its controls over it, and marks its area for repainting
 * when it changes. Draw does nothing when the window's extent misses the renderer's clip region or
 * its opacity is 0. A fully opaque window draws straight to the current target; any other goes to
 * a scratch layer that is blended once, so overlapping controls do not show through each other.
 * Placement, input and the control list come from CWindowBase.
 */
#include "groundwork/gui/window.h"

#include "groundwork/gui/tooltip.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/render.h"

#include <algorithm>

CWindow::~CWindow()
{
    ReleaseAllQuietly();
    CWindow::Destroy();
}

int32_t CWindow::Create(
    std::string const& fileName, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    return CWindowBase::Create(fileName, id, x, y, width, height, flags);
}

int32_t CWindow::SetSize(int32_t width, int32_t height)
{
    CWindowBase::SetSize(width, height);
    if (m_frame)
        m_frame->Resize(m_width, m_height);
    return 1;
}

void CWindow::Draw(CTooltip*& tooltip)
{
    if (!IsWindowRegionDirty() || m_opacity == 0)
        return;
    if (m_opacity == 255) {
        DrawContent(tooltip);
        return;
    }
    Render& render = Render::Instance();
    Render::RenderingLayer const layer { render.ClearedScratchLayer(m_width, m_height), m_x, m_y, m_width, m_height };
    if (!layer.pixels)
        return;
    if (render.PushRenderingLayer(layer)) {
        // A control may destroy this window while it draws: the scratch layer
        // is the renderer's, so only the blit is left out then.
        Walk walk(this);
        DrawContent(tooltip);
        // Popped before the liveness test, so the renderer's layers stay balanced even when the
        // window is gone.
        render.PopRenderingLayer();
        if (!walk.Alive())
            return;
    }
    render.BlitFaded(layer, m_opacity);
}

void CWindow::DrawContent(CTooltip*& tooltip)
{
    Render& render = Render::Instance();
    if (m_frame && (m_frameFlags & 4))
        render.Blit(m_frame, m_x, m_y, 0, 0, std::min(m_width, m_frame->GetWidth()),
            std::min(m_height, m_frame->GetHeight()), 255);
    // Stacked order: a lifted control is drawn last, over the others. Each visible tooltip
    // replaces the one found before it, so the topmost control's wins.
    Walk walk(this, true);
    for (size_t i = 0; i < walk.Size(); ++i) {
        CControlBase* control = walk.Listed(i);
        if (!control)
            continue;
        control->Draw(m_x, m_y);
        if (!walk.Alive())
            return;
        // Draw may have taken the control out, so its tooltip is read only while it is still
        // listed.
        if (!walk.Listed(i))
            continue;
        CTooltip* own = control->GetTooltip();
        if (own && own->IsVisable())
            tooltip = own;
    }
}

void CWindow::InvalidateRect(CRect const* rect)
{
    if (rect)
        Render::Instance().InvalidateArea(rect->left, rect->top, rect->Width(), rect->Height());
}

void CWindow::Invalidate()
{
    if (IsHidden())
        return;
    Render::Instance().InvalidateArea(m_x, m_y, m_width, m_height);
    for (Entry const& entry : m_controls)
        entry.control->Invalidate();
}

void CWindow::SetBitmap(BitmapClip const* clip)
{
    m_frame = clip;
    if (clip)
        clip->Resize(m_width, m_height);
}

void CWindow::SetBitmap(Bitmap const* bitmap) { SetBitmap(bitmap ? bitmap->ToBitmapClip() : nullptr); }

void CWindow::SetOpacity(unsigned char opacity)
{
    m_opacity = opacity;
    Invalidate();
}

bool CWindow::Clone(CWindow& other)
{
    CWindowBase::Clone(other);
    // Both windows now point at the same clip, which must outlive them.
    m_frame = other.m_frame;
    return true;
}

int32_t CWindow::Destroy() { return CWindowBase::Destroy(); }
