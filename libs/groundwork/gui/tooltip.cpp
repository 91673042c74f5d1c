/*
 * Shows a pop-up text after a delay, on request or with a fade, all driven by timers. Start arms
 * the delay, TimerHandler then calls ShowNow and arms the display timeout, and the next expiry
 * calls Hide. Show takes the same path with an interval of 1, while StartFade shows the box at
 * once and lets TimerHandler step the opacity. The flags m_waiting, m_visible, m_explicit,
 * m_shownOnce and m_fading tell these stages apart. Place computes the box from an anchor relative
 * to the owner.
 */
#include "groundwork/gui/tooltip.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"

#include <algorithm>

CTooltip::~CTooltip()
{
    BitmapManager::Instance().Destroy(m_downBitmap);
    BitmapManager::Instance().Destroy(m_fadeBitmap);
}

int32_t CTooltip::Create(
    int32_t id, char const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    if (!CControlBase::Create(id, 0, 0, width, height, flags))
        return 0;
    m_pending = text ? text : "";
    // The position is kept as an anchor; Place turns it into the real position once the size is
    // known.
    m_anchorX = x;
    m_anchorY = y;
    m_mouseArea.SetEmpty();
    m_text = m_pending;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    StopFading();
    BitmapManager::Instance().Destroy(m_fadeBitmap);
    // Idle until shown: a tooltip in a window's list must not draw itself.
    m_state = XGUI_HIDDEN;
    return 1;
}

// Translates the control's flags into the font's own bits; a text centred both ways gives 2 | 4 =
// 6.
int32_t CTooltip::TextFlags() const
{
    int32_t flags = 0;
    if (m_flags & CNTRL_CENTERH)
        flags |= 2;
    if (m_flags & CNTRL_RIGHTJUSTIFIED)
        flags |= 8;
    if (m_flags & CNTRL_CENTERV)
        flags |= 4;
    if (m_flags & CNTRL_NOWORDWRAP)
        flags |= 1;
    return flags;
}

void CTooltip::Start()
{
    // m_shownOnce blocks a second showing until Stop(true) or the display timeout clears it.
    if (m_visible || m_waiting || m_shownOnce)
        return;
    // The delay in use is stored apart from m_delay, so that Stop removes the timer that was
    // really added.
    m_currentDelay = m_delay;
    m_currentTimeout = m_normalTimeout;
    AddTimer(m_delay);
    m_waiting = true;
    m_displayed = m_pending;
}

void CTooltip::Stop(bool reset)
{
    // A tooltip raised by Show or StartFade is explicit and stays up here; for it, only the reset
    // below takes effect.
    if ((m_waiting || m_visible) && !m_explicit) {
        RemoveTimer(m_currentDelay);
        if (m_currentTimeout != kNoTimeout)
            RemoveTimer(m_currentTimeout);
        m_waiting = false;
        m_visible = false;
        StopFading();
        Hide();
    }
    if (reset)
        m_shownOnce = false;
}

void CTooltip::Show(std::string const& text, int32_t timeout)
{
    if (m_fading)
        StopFading();
    // StopFading removes every timer, so it has to come before this one is added.
    AddTimer(1);
    m_waiting = true;
    m_explicit = true;
    m_currentTimeout = static_cast<uint32_t>(timeout);
    m_displayed = text;
}

void CTooltip::SetTimeout(uint32_t ms)
{
    m_currentTimeout = ms;
    m_normalTimeout = ms;
}

// Fades from the given opacity, towards opaque for direction 1 and towards transparent for -1. Any
// other direction, or fewer than one step, changes nothing. With perFrame the steps begin at once,
// otherwise after m_delay.
void CTooltip::StartFade(int alpha, int direction, bool perFrame, int steps)
{
    alpha = std::clamp(alpha, 0, 255);
    if ((direction != 1 && direction != -1) || steps < 1)
        return;
    m_currentTimeout = kNoTimeout;
    m_opacity = alpha;
    m_fadeCount = steps;
    m_fading = 1;
    m_fadeDirection = direction;
    m_explicit = true;
    ShowNow();
    SetState(XGUI_RELEASED);
    // This reads m_opacity and m_fadeCount, so both are set earlier. Rounding to a whole step can
    // shift the opacity: alpha 100 with 10 steps gives step 155 * 10 / 255 = 6, and SetFadeStep
    // turns that into 255 - 153 = 102.
    EstimateFadeStep();
    SetFadeStep(m_fadeStep);
    m_visible = true;
    RemoveTimer(1);
    if (perFrame) {
        AddTimer(1, true);
    } else {
        RemoveTimer(m_currentDelay);
        m_currentDelay = m_delay;
        // m_waiting holds back the fade steps until the delay timer fires.
        m_waiting = true;
        AddTimer(m_delay);
    }
}

void CTooltip::StopFading()
{
    m_fadeStep = 0;
    m_fadeDirection = 0;
    m_fading = 0;
    // This also drops delay and timeout timers, so callers add theirs afterwards.
    RemoveAllTimers();
}

// Steps count away from opaque: step 0 is opacity 255 and step m_fadeCount is opacity 0.
void CTooltip::EstimateFadeStep()
{
    if (m_opacity <= 0)
        m_fadeStep = m_fadeCount;
    else if (m_opacity >= 255)
        m_fadeStep = 0;
    else
        m_fadeStep = (255 - m_opacity) * m_fadeCount / 255;
}

void CTooltip::SetFadeStep(int32_t step)
{
    m_fadeStep = step;
    if (m_fadeCount < 1)
        return;
    // The product is made in 64 bits so that a large step count cannot overflow it. Step 5 of 10
    // gives 255 - 127 = 128.
    m_opacity = std::clamp(255 - static_cast<int>(int64_t(step) * 255 / m_fadeCount), 0, 255);
    Invalidate();
}

// Timers are told apart only by their interval, so the flags decide what an expiry means. If delay
// and timeout are both 500, the first expiry finds m_visible false and shows the box; the second
// finds it true and hides it.
void CTooltip::TimerHandler(uint32_t interval, uint32_t, bool)
{
    if (m_currentTimeout != kNoTimeout && interval == m_currentTimeout && m_visible && !m_fading) {
        RemoveTimer(interval);
        m_visible = false;
        m_explicit = false;
        m_shownOnce = false;
        Hide();
        return;
    }
    // The wait is over in one of three ways: the delay of Start, the interval of 1 from Show, or
    // the delay before a fade.
    if ((m_waiting && interval == m_currentDelay) || (interval == 1 && m_explicit && m_waiting && !m_fading)
        || (interval == m_currentDelay && m_fading && m_waiting)) {
        RemoveTimer(interval);
        m_shownOnce = true;
        if (m_explicit) {
            if (m_fading)
                AddTimer(1, true);
            else if (m_currentTimeout != kNoTimeout)
                AddTimer(m_currentTimeout);
        } else {
            AddTimer(m_currentTimeout);
        }
        m_waiting = false;
        // A fading tooltip was already shown by StartFade.
        if (!m_fading)
            ShowNow();
        return;
    }
    if (interval == 1 && m_fading && !m_waiting) {
        int32_t step = m_fadeStep;
        bool finished = false;
        if (m_fadeDirection > 0) {
            --step;
            finished = step <= 0;
        } else {
            ++step;
            finished = step >= m_fadeCount;
        }
        // A fade towards opaque that begins at step 0 arrives here with -1; the clamp in
        // SetFadeStep keeps the opacity at 255.
        SetFadeStep(step);
        if (finished) {
            if (m_opacity == 0)
                m_visible = false;
            StopFading();
        }
    }
}

// The box stands above its anchor and extends to the right, unless m_downward or m_mirrored turns
// it round. With the owner at 100, 200, an anchor of 50, 40 and a size of 80 x 20, it starts at
// 150, 220; mirrored, its left is 70, and downward, its top is 240.
void CTooltip::Place(int32_t width, int32_t height)
{
    int32_t anchorX = m_anchorX;
    int32_t anchorY = m_anchorY;
    if (m_owner) {
        anchorX += m_owner->GetX();
        anchorY += m_owner->GetY();
    }
    int32_t const left = m_mirrored ? anchorX - width : anchorX;
    int32_t const top = m_downward ? anchorY : anchorY - height;
    // The base version is called because this class's SetPos would overwrite the anchor.
    CControlBase::SetPos(left, top);
    CControlBase::SetSize(width, height);
    if (m_clip) {
        m_clip->Resize(width, height);
        // The flipped copy is made from the resized clip, so it must be rebuilt after the resize.
        RecreateDownwardBitmap();
    }
    Invalidate();
}

void CTooltip::ShowNow()
{
    if (m_state == XGUI_DISABLED)
        return;
    int32_t w = 2;
    int32_t h = 6;
    if (m_font) {
        w = m_font->GetTextWidth(m_displayed.c_str(), -1, -1, 0) + 2;
        h = m_font->GetTextHeight(m_displayed.c_str(), static_cast<int16_t>(w), -1, 0) + 6;
    }
    m_visible = true;
    // SetText places the box without the 6 extra rows, so Place has to follow it. With no margins,
    // a text of 40 x 12 is first 42 x 12 and ends as 42 x 18.
    SetText(m_displayed);
    SetState(XGUI_RELEASED);
    Place(m_textX + m_textW + w, m_textY + m_textH + h);
}

void CTooltip::Hide()
{
    m_visible = false;
    // A disabled tooltip keeps that state, which only marks it hidden otherwise.
    if (m_state != XGUI_DISABLED)
        SetState(XGUI_HIDDEN);
    if (m_fading)
        StopFading();
}

void CTooltip::RecreateDownwardBitmap()
{
    BitmapManager& manager = BitmapManager::Instance();
    manager.Destroy(m_downBitmap);
    if (!m_clip)
        return;
    m_downBitmap = manager.Create(m_clip);
    if (m_downBitmap)
        Render::Instance().VerticalFlip(m_clip, m_downBitmap);
}

void CTooltip::SetBitmap(BitmapClip const* clip)
{
    // A null clip leaves the present one in place. The destructor releases the flipped copy but
    // not the clip.
    if (!clip)
        return;
    m_clip = clip;
    RecreateDownwardBitmap();
}

void CTooltip::Enable(bool on)
{
    if (on) {
        // Enabling leads to hidden, not to shown; a timer or a call must still bring the box up.
        if (m_state == XGUI_DISABLED)
            m_state = XGUI_HIDDEN;
    } else {
        m_state = XGUI_DISABLED;
    }
    Invalidate();
}

int32_t CTooltip::SetPos(int32_t x, int32_t y)
{
    m_anchorX = x;
    m_anchorY = y;
    // With an owner the box moves to the plain anchor, and the next Place applies its size and
    // direction. Without one, only the anchor is stored here.
    if (m_owner)
        return CControlBase::SetPos(m_owner->GetX() + x, m_owner->GetY() + y);
    return 1;
}

int32_t CTooltip::SetTextArea(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    m_textX = left;
    m_textY = top;
    // Right and bottom are margins, although they are kept in m_textW and m_textH: Place receives
    // them added to the text size, and Draw subtracts the right one from the width.
    m_textW = right;
    m_textH = bottom;
    return 1;
}

bool CTooltip::SetText(char const* text)
{
    // Unlike the string overload, this one does not measure the text or call Place itself.
    m_pending = text ? text : "";
    m_displayed = m_pending;
    return CControlBase::SetText(m_pending);
}

bool CTooltip::SetText(std::string const& text)
{
    m_pending = text;
    m_displayed = text;
    int32_t w = 2;
    int32_t h = 0;
    if (m_font) {
        w = m_font->GetTextWidth(text.c_str(), -1, -1, 0) + 2;
        h = m_font->GetTextHeight(text.c_str(), static_cast<int16_t>(w), -1, 0);
    }
    Place(m_textX + m_textW + w, m_textY + m_textH + h);
    return CControlBase::SetText(text);
}

CControlBase* CTooltip::Clone()
{
    auto* copy = new CTooltip;
    copy->Copy(*this);
    copy->m_delay = m_delay;
    copy->m_normalTimeout = m_normalTimeout;
    copy->m_mirrored = m_mirrored;
    copy->m_downward = m_downward;
    copy->m_currentTimeout = m_currentTimeout;
    copy->m_anchorX = m_anchorX;
    copy->m_anchorY = m_anchorY;
    copy->m_pending = m_pending;
    copy->m_displayed = m_displayed;
    copy->m_owner = m_owner;
    copy->m_textX = m_textX;
    copy->m_textY = m_textY;
    copy->m_textW = m_textW;
    copy->m_textH = m_textH;
    // The waiting and visible flags are not copied here, so a copy of a shown tooltip starts
    // hidden.
    copy->m_state = m_visible ? XGUI_HIDDEN : m_state;
    // SetBitmap gives the copy a flipped bitmap of its own; sharing one would have both
    // destructors release it.
    copy->SetBitmap(m_clip);
    return copy;
}

void CTooltip::Draw(int32_t x, int32_t y)
{
    if (m_state == XGUI_DISABLED)
        return;
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    Render& render = Render::Instance();
    if ((m_flags & CNTRL_HASBITMAP) && m_clip) {
        if (m_downward && m_downBitmap)
            render.Blit(m_downBitmap, m_x + x, m_y + y, m_opacity);
        else
            render.Blit(m_clip, m_x + x, m_y + y, m_opacity);
    }
    int32_t const flags = TextFlags();
    if (m_opacity == 255) {
        m_cache.DrawControlText(
            this, m_x + m_textX + x, m_y + m_textY + y, m_width + 1 - m_textW - m_textX, m_height - m_textY, flags);
        return;
    }
    BitmapManager& manager = BitmapManager::Instance();
    // The fading text is drawn on a bitmap as large as the box, so a new size needs a new bitmap.
    // The next test relies on Destroy clearing the pointer.
    if (m_fadeBitmap && (m_fadeBitmap->GetWidth() != m_width || m_fadeBitmap->GetHeight() != m_height))
        manager.Destroy(m_fadeBitmap);
    if (!m_fadeBitmap && m_width > 0 && m_height > 0)
        m_fadeBitmap = manager.Create(m_width, m_height);
    if (!m_fadeBitmap)
        return;
    m_fadeBitmap->Clear();
    if (m_font) {
        TRGBA colour = m_textColour;
        m_font->Text(m_fadeBitmap, m_displayed.c_str(), 0, 0, static_cast<int16_t>(m_width),
            static_cast<int16_t>(m_height), &colour, nullptr, flags);
    }
    // A downward tooltip's faded text stands at the top margin like its
    // opaque text.
    render.Blit(m_fadeBitmap, m_x + m_textX + x, m_y + m_textY + y, m_opacity);
}

int32_t CTooltip::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void*)
{
    if (msg != 8 || m_state == XGUI_DISABLED || m_state == XGUI_HIDDEN)
        return 1;
    bool const inside = m_mouseArea.IsPntInRect(static_cast<int32_t>(a), static_cast<int32_t>(b)) != 0;
    bool const held = c != 0;
    if (inside) {
        if (m_state != XGUI_PRESSED && !held) {
            SetState(XGUI_HIGHLIGHT);
            if (m_pressedInside) {
                // A click on the shown tooltip dismisses it.
                m_explicit = false;
                m_pressedInside = false;
                Stop(false);
                return 1;
            }
        }
        // The pointer must first arrive with the button up. A button already held on entry
        // therefore does not count as a press on the tooltip.
        if (m_mouseOver == 0 && !held) {
            m_mouseOver = 1;
            m_pressedInside = false;
        } else if (m_mouseOver == 1 && held) {
            SetState(XGUI_PRESSED);
            m_pressedInside = true;
        } else if (m_mouseOver == 1 && !held && m_state == XGUI_PRESSED) {
            SetState(XGUI_HIGHLIGHT);
            if (m_pressedInside) {
                // Stop ignores an explicit tooltip, so the mark is cleared first. Stop(false)
                // keeps m_shownOnce, which stops Start from bringing the dismissed box straight
                // back.
                m_explicit = false;
                m_pressedInside = false;
                Stop(false);
            }
        }
    } else {
        m_pressedInside = false;
        if (m_mouseOver != 2 && m_state == XGUI_PRESSED)
            SetState(XGUI_HIGHLIGHT);
        // While the button is held outside, m_mouseOver is kept, so dragging back in counts as
        // pressed again; releasing outside ends the press without dismissing the box.
        if (held) {
            if (m_state == XGUI_HIGHLIGHT && m_mouseOver == 0)
                SetState(XGUI_RELEASED);
        } else {
            SetState(XGUI_RELEASED);
            m_mouseOver = 0;
        }
    }
    // In an inactive window the highlight is taken back unless HighLightIfInactive allows it.
    if (m_window && !m_window->IsActive() && m_state == XGUI_HIGHLIGHT && !HighLightIfInactive())
        SetState(XGUI_RELEASED);
    return 1;
}
