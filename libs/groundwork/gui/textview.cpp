/*
 * Shows long text by rendering it once off screen and copying the visible rows on each draw. Text
 * goes from SetText into m_bitmap, UpdateSlider turns that bitmap's height into the bar's range
 * and visibility, and Draw takes the bar's value as the first row to copy. GuiMsgHandler passes
 * input on to the bar and asks for a redraw. Create comes before SetText, because it fetches the
 * font and makes the bar.
 */
#include "groundwork/gui/textview.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/log/log.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"

#include <algorithm>
#include <cstdint>

namespace {

ox::log::Log const log("gui.control.textview");

// The font calls take 16-bit sizes, so a larger value is held at the limit instead of wrapping to
// a negative one: 40000 becomes 32767.
int16_t ToInt16(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)); }

} // namespace

TextView::TextView() = default;

TextView::~TextView()
{
    m_slider.reset();
    DestroyBitmap();
}

void TextView::DestroyBitmap()
{
    if (m_bitmap)
        BitmapManager::Instance().Destroy(m_bitmap);
    m_bitmap = nullptr;
}

int32_t TextView::Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sliderWidth,
    int32_t sliderButtonSize, int32_t flags)
{
    if (!CControlBase::Create(id, x, y, w, h, flags))
        return 0;
    m_sliderWidth = sliderWidth;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    m_mouseArea.SetXYWH(x, y, w, h);
    m_mouseOver = 0;
    m_slider = std::make_unique<SliderEx>();
    // The bar lies inside the view's right edge: with x 10, w 200 and a bar 16 wide it starts at
    // 194. It gets the view's own id.
    m_slider->Create(id, x + w - sliderWidth, y, sliderWidth, h, sliderButtonSize, 0);
    m_slider->SetCntrlMessagingSystem(id);
    m_slider->SetParent(m_parentId, m_window);
    m_slider->SetValue(0.0);
    m_slider->SetState(XGUI_HIDDEN);
    UpdateSlider();
    return 1;
}

int32_t TextView::GetBitmapHeight() const { return m_bitmap ? m_bitmap->GetHeight() : 0; }

bool TextView::SetText(std::string const& text)
{
    if (!m_font)
        return false;
    CControlBase::SetText(text);
    // The old bitmap goes before the checks that can fail, so that UpdateSlider then sees height 0
    // and hides the bar.
    DestroyBitmap();
    // A quarter of the bar's width stays free between text and bar.
    int32_t const width = GetWidth() - m_sliderWidth - (m_sliderWidth >> 2);
    if (width < 1) {
        UpdateSlider();
        return log.Error("TextView::SetText: No room for the text beside the scroll bar: width %d", width);
    }
    int16_t const textHeight = m_font->GetTextHeight(text.c_str(), ToInt16(width), -1, 0);
    // The bitmap is at least as tall as the control. In a control 100 high, a text of 80 gives 100
    // and no bar, while a text of exactly 100 gives 105 and the bar appears.
    int32_t const height = textHeight < GetHeight() ? GetHeight() : textHeight + 5;
    m_bitmap = BitmapManager::Instance().Create(width, height);
    if (!m_bitmap) {
        UpdateSlider();
        return log.Error("TextView::SetText: Unable to create a text bitmap of %d x %d", width, height);
    }
    m_bitmap->Clear();
    // The colour is fixed in the bitmap here; a later change of m_textColour shows only after
    // another SetText.
    TRGBA colour = m_textColour;
    m_font->Text(m_bitmap, text.c_str(), 0, 0, ToInt16(width), ToInt16(height), &colour, nullptr, 0);
    UpdateSlider();
    Invalidate();
    return true;
}

void TextView::UpdateSlider()
{
    if (!m_slider)
        return;
    int32_t const height = GetBitmapHeight();
    m_slider->SetRange(0, height - 1, GetHeight());
    // Without a window only the range is updated, and the bar keeps its state and value.
    if (!m_window)
        return;
    if (height > GetHeight()) {
        // Only the change from hidden to shown goes back to the top, so a new text does not move a
        // bar that is already in use.
        if (m_slider->GetState() == XGUI_HIDDEN) {
            m_slider->SetState(XGUI_RELEASED);
            m_slider->SetValue(0.0);
        }
    } else {
        m_slider->SetState(XGUI_HIDDEN);
        m_slider->SetValue(0.0);
    }
}

void TextView::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    if (m_flags & CNTRL_HASBITMAP)
        DrawBitmap(m_bitmaps[0], x, y);
    if (m_bitmap) {
        int32_t const first = m_slider ? m_slider->GetValue() : 0;
        Render::Instance().Blit(m_bitmap, GetX() + m_bitmapX + x, GetY() + m_bitmapY + y, 0, first,
            m_bitmap->GetWidth(), std::min(m_bitmap->GetHeight(), GetHeight()), 255);
    }
    if (m_slider && m_slider->GetState() != XGUI_HIDDEN)
        m_slider->Draw(x, y);
}

int32_t TextView::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    CControlBase::GuiMsgHandler(msg, a, b, c, p);
    if (m_state == XGUI_DISABLED || !m_slider)
        return 1;
    switch (msg) {
    case 29:
        m_slider->GuiMsgHandler(29, a, b, c, nullptr);
        return 1;
    case 14:
        if (b == m_id) {
            if (m_window)
                m_window->SetFocus(this);
            if (m_slider->GetValue() >= 0)
                Invalidate();
        }
        return 1;
    case 8:
        // A result of 0 means the bar took the move, so the view drops its own pointer-over mark
        // and reports the move as handled.
        if (m_slider->GuiMsgHandler(8, a, b, c, nullptr) == 0) {
            m_mouseOver = 0;
            return 0;
        }
        return 1;
    case 2:
        if (m_window)
            m_window->SetFocus(this);
        m_slider->GuiMsgHandler(2, a, b, c, nullptr);
        return 1;
    case 1:
        // With m_id 7 this accepts 10007 to 10009. Other values of b are not passed to the bar but
        // still cause a redraw.
        if (b >= m_id + 10000 && b <= m_id + 10002) {
            if (m_window)
                m_window->SetFocus(this);
            m_slider->GuiMsgHandler(1, a, b, c, nullptr);
        }
        Invalidate();
        return 1;
    default:
        return 1;
    }
}

int32_t TextView::SetPos(int32_t x, int32_t y)
{
    Invalidate();
    // The offsets must be taken before the base call changes the position. The bar moves by the
    // same amount, so it keeps its place within the view; the two Invalidate calls cover the old
    // and the new place.
    int32_t const dx = x - GetX();
    int32_t const dy = y - GetY();
    CControlBase::SetPos(x, y);
    if (m_slider)
        m_slider->SetPos(m_slider->GetX() + dx, m_slider->GetY() + dy);
    Invalidate();
    return 1;
}

int32_t TextView::SetSize(int32_t w, int32_t h)
{
    CControlBase::SetSize(w, h);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    return 1;
}

int32_t TextView::SetParent(int32_t id, CWindowBase* window)
{
    CControlBase::SetParent(id, window);
    if (m_slider)
        m_slider->SetParent(id, window);
    return 1;
}

void TextView::Invalidate()
{
    CControlBase::Invalidate();
    if (m_slider)
        m_slider->Invalidate();
}
