/*
 * Draws a progress bar from a picture composed in advance. Init allocates that picture and sets
 * the bar rectangle, SetValue clamps the value and recomposes when the bar's pixel width changes,
 * and Draw puts the finished picture on screen with the caption over it. Until Init has made a
 * bitmap, Compose does nothing, so the bar's template name should be set before Init.
 */
#include "groundwork/gui/progressex.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/render/templatemanager.h"

#include <cmath>

CProgressEx::~CProgressEx() { Exit(); }

int32_t CProgressEx::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_mouseOver = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    return 1;
}

void CProgressEx::SetBarBitmap(std::string const& name, int32_t flags)
{
    m_barName = name;
    m_barFlags = flags;
}

int32_t CProgressEx::Init(int32_t barX, int32_t barY, int32_t barWidth, int32_t barHeight)
{
    BitmapManager::Instance().Destroy(m_bitmap);
    if (GetWidth() > 0 && GetHeight() > 0)
        m_bitmap = BitmapManager::Instance().Create(GetWidth(), GetHeight());
    m_barX = barX;
    m_barY = barY;
    m_barWidth = barWidth;
    m_barHeight = barHeight;
    // The value survives Init unclamped, but BarWidth caps the bar at its full width, so a value
    // of 5 in the range 0 to 1 composes as a full bar.
    m_minimum = 0.0;
    m_maximum = 1.0;
    Compose();
    return 1;
}

int32_t CProgressEx::SetRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    SetValue(m_value);
    return 1;
}

int32_t CProgressEx::GetRange(double& minimum, double& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
    return 1;
}

int32_t CProgressEx::BarWidth(double value) const
{
    double const span = m_maximum - m_minimum;
    // An empty range has no bar rather than a division by zero.
    if (value <= 0.0 || !(span != 0.0))
        return 0;
    // Adding a half rounds to the nearest pixel when the cast cuts off the fraction: value 1 in a
    // range of 0 to 4 on a 50 pixel bar gives 12.5 + 0.5, so 13.
    double const width = (value - m_minimum) * m_barWidth / span + 0.5;
    // Checked before the cast, because converting a NaN or an infinity to an integer is undefined.
    // A NaN value gets this far, as it fails every comparison above and in SetValue.
    if (!std::isfinite(width) || width <= 0.0)
        return 0;
    return width >= m_barWidth ? m_barWidth : static_cast<int32_t>(width);
}

int32_t CProgressEx::SetValue(double value)
{
    if (value > m_maximum)
        value = m_maximum;
    if (value < m_minimum)
        value = m_minimum;
    // Must be worked out before m_value is overwritten. On a 100 pixel bar with range 0 to 1,
    // going from 0.500 to 0.504 stays at 50 pixels and costs no redraw, while 0.506 gives 51.
    bool const moved = BarWidth(value) != BarWidth(m_value);
    m_value = value;
    if (moved) {
        Compose();
        Invalidate();
    }
    return 1;
}

void CProgressEx::Compose()
{
    if (!m_bitmap)
        return;
    ++m_composed;
    Render& render = Render::Instance();
    // The composed picture starts clear so that a shorter bar leaves no trace.
    m_bitmap->Clear();
    // Copied, not blended: blending onto the cleared picture darkened every
    // see-through pixel (a rounded track's edge), which then showed as a dark rim.
    if (BitmapClip const* background = m_bitmaps[0])
        render.Copy(background, m_bitmap, 0, 0, 0, 0, GetWidth(), GetHeight());
    int32_t const width = BarWidth(m_value);
    if (width <= 0 || m_barHeight <= 0)
        return;
    // The bar is built at its exact current width and needed only for this blit, so it is
    // destroyed at once; the composed picture keeps the result.
    if (Bitmap* bar = TemplateManager::Instance().CreateCompositeBitmap(m_barName, width, m_barHeight)) {
        render.Blit(bar, m_bitmap, m_barX, m_barY, 0, 0, width, m_barHeight, 255);
        BitmapManager::Instance().Destroy(bar);
    }
}

int32_t CProgressEx::Exit()
{
    BitmapManager::Instance().Destroy(m_bitmap);
    return 1;
}

CControlBase* CProgressEx::Clone()
{
    auto* copy = new CProgressEx;
    copy->Copy(*this);
    // The clone needs a bitmap of its own, since each object destroys its bitmap in Exit and a
    // shared one would be destroyed twice.
    if (m_bitmap)
        copy->m_bitmap = BitmapManager::Instance().Create(m_bitmap);
    copy->m_barName = m_barName;
    copy->m_barFlags = m_barFlags;
    copy->m_barX = m_barX;
    copy->m_barY = m_barY;
    copy->m_barWidth = m_barWidth;
    copy->m_barHeight = m_barHeight;
    copy->m_value = m_value;
    copy->m_minimum = m_minimum;
    copy->m_maximum = m_maximum;
    return copy;
}

void CProgressEx::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    if (m_flags & CNTRL_HASBITMAP)
        DrawBitmap(m_bitmap, x, y);
    if (m_text.empty())
        return;
    int32_t const mode = TextModeOfFlags(m_flags);
    m_cache.DrawControlText(this, GetX() + m_textX + x + 1, GetY() + m_textY + y, m_textW, m_textH, mode);
}
