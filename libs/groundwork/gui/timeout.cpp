/*
 * Paints a shrinking time span as a growing black sector on a bitmap of its own. SetValue decides
 * whether anything visible changed, has Prime restore the background when the sector cannot simply
 * grow, and then fills the pie; Draw only copies the result. Create makes the bitmap and clears
 * m_primed, so the next repaint starts from the background.
 */
#include "groundwork/gui/timeout.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/piefill.h"
#include "groundwork/render/render.h"

#include <algorithm>
#include <cstdint>

namespace {

// A multiple of 4 grows too: 10 and 8 both give 12. The sum is made in 64 bits and capped at
// 2147483644, the largest multiple of 4 that fits.
int32_t RoundUpBy4(int32_t size)
{
    int64_t const rounded = int64_t { size } - size % 4 + 4;
    return static_cast<int32_t>(std::min<int64_t>(rounded, INT32_MAX - INT32_MAX % 4));
}

} // namespace

CTimeout::~CTimeout() { Destroy(); }

int32_t CTimeout::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t centreX, int32_t centreY,
    int32_t radius, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, RoundUpBy4(w), RoundUpBy4(h), flags))
        return 0;
    m_centreX = centreX;
    m_centreY = centreY;
    m_radius = radius;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_mouseOver = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    BitmapManager::Instance().Destroy(m_pie);
    if (GetWidth() > 0 && GetHeight() > 0)
        m_pie = BitmapManager::Instance().Create(GetWidth(), GetHeight());
    m_primed = false;
    return 1;
}

int32_t CTimeout::Destroy()
{
    BitmapManager::Instance().Destroy(m_pie);
    return 1;
}

int32_t CTimeout::SetRange(int32_t minimum, int32_t maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    return 1;
}

int32_t CTimeout::GetRange(int32_t& minimum, int32_t& maximum) const
{
    minimum = m_minimum;
    maximum = m_maximum;
    return 1;
}

void CTimeout::Prime()
{
    m_primed = true;
    if (!m_pie)
        return;
    m_pie->Clear();
    if (BitmapClip const* background = m_bitmaps[0]) {
        int const w = std::min(m_pie->GetWidth(), background->GetWidth());
        int const h = std::min(m_pie->GetHeight(), background->GetHeight());
        Render::Instance().Copy(background, m_pie, 0, 0, 0, 0, w, h);
    }
}

int32_t CTimeout::SetValue(int32_t value)
{
    // The minimum is applied last, so it wins if the range is reversed.
    if (value > m_maximum)
        value = m_maximum;
    if (value < m_minimum)
        value = m_minimum;
    if (value == m_value)
        return 1;
    // With a maximum of 200, going from 151 to 150 stays at 75 percent: nothing is painted and
    // m_value remains 151. At 149 the percentage is 74 and the pie is painted. Comparing with the
    // last stored value lets small steps add up.
    if (m_maximum != 0 && int64_t { m_value } * 100 / m_maximum == int64_t { value } * 100 / m_maximum)
        return 1;
    // A falling value only enlarges the black sector, so the old pie can stay beneath it. A rising
    // value needs a smaller sector, which requires a fresh background.
    if (m_value == 0 || value > m_value || !m_primed)
        Prime();
    m_value = value;
    if (m_maximum == m_minimum) {
        Invalidate();
        return 1;
    }
    double fraction = 1.0;
    // With a range of 0 to 60, a value of 45 covers 15 / 60 = 0.25 of the disc. Both ends keep
    // 1.0.
    if (value > m_minimum && value < m_maximum)
        fraction = (static_cast<double>(m_maximum) - value) / (static_cast<double>(m_maximum) - m_minimum);
    if (m_pie) {
        FillPie(*m_pie, m_centreX, m_centreY, m_radius, fraction, Rgba(0, 0, 0, 255));
        ++m_painted;
    }
    Invalidate();
    return 1;
}

void CTimeout::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state != XGUI_HIDDEN)
        DrawBitmap(m_pie, x, y);
}
