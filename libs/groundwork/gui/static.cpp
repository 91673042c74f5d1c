/*
 * Draws a text label over an optional bitmap and turns pointer moves into tooltip shows and hides.
 * Create fetches the default font that GetTextWidth measures with. Once SetTooltip has added a
 * tooltip, GuiMsgHandler starts it when the pointer enters m_mouseArea and stops it when the
 * pointer leaves; m_hotkeyDown remembers which side the pointer was on last.
 */
#include "groundwork/gui/static.h"

#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/log/log.h"

namespace {

ox::log::Log const log("gui.control.static");

} // namespace

CStatic::~CStatic() = default;

int32_t CStatic::Create(char const* text, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags)
{
    if (!CControlBase::Create(kId, x, y, width, height, static_cast<int32_t>(flags)))
        return 0;
    m_bitmapX = 0;
    m_bitmapY = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    SetText(text);
    m_mouseArea.SetXYWH(m_x, m_y, m_width, m_height);
    m_hotkeyDown = 0;
    return 1;
}

int32_t CStatic::SetTooltip(
    int32_t id, char const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    if (!m_tooltip)
        m_tooltip = std::make_unique<CTooltip>();
    m_tooltip->Create(id, text, x, y, width, height, flags);
    m_tooltip->SetButtonParent(this);
    return 1;
}

int32_t CStatic::GetTextWidth()
{
    if (!m_font) {
        log.Error("CStatic::GetTextWidth() Not a valid CFont object");
        return 0;
    }
    return m_font->GetTextWidth(m_text.c_str(), -1, -1, 0);
}

CControlBase* CStatic::Clone()
{
    auto* copy = new CStatic;
    copy->Copy(*this);
    copy->m_cursor = m_cursor;
    copy->m_resId = m_resId;
    if (m_tooltip) {
        if (auto* tooltip = dynamic_cast<CTooltip*>(m_tooltip->Clone())) {
            copy->m_tooltip.reset(tooltip);
            // The cloned tooltip still names this control as its owner, so it is pointed at the
            // copy; otherwise it would be placed beside the original.
            tooltip->SetButtonParent(copy);
        }
    }
    return copy;
}

int32_t CStatic::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    if (!m_tooltip)
        return 1;
    CControlBase::GuiMsgHandler(msg, a, b, c, p);
    if (msg != 8 || m_state == XGUI_HIDDEN)
        return 1;
    if (m_mouseArea.IsPntInRect(static_cast<int32_t>(a), static_cast<int32_t>(b))) {
        // m_hotkeyDown is 1 while the pointer is inside, so only the first move in starts the
        // tooltip and later moves just return 0.
        if (m_hotkeyDown != 0)
            return 0;
        m_hotkeyDown = 1;
        m_tooltip->Stop(false);
        m_tooltip->Start();
        return 0;
    }
    if (m_hotkeyDown == 1) {
        m_hotkeyDown = 0;
        // Stop(true) also clears the tooltip's shown-once mark, which would otherwise make Start
        // do nothing on the next entry.
        m_tooltip->Stop(true);
    }
    return 1;
}

void CStatic::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN)
        return;
    DrawStateBitmap(x, y);
    if (m_text.empty())
        return;
    int32_t const mode = TextModeOfFlags(m_flags);
    m_cache.DrawControlText(this, m_x + m_textX + x, m_y + m_textY + y, m_textW < 0 ? 0 : m_textW, m_textH, mode);
}
