/*
 * Passes messages to the base button and opens the stored link when the resulting state change
 * amounts to a completed click or hotkey release. Open then chooses between mail, the desktop's
 * browser and the gizmo program from the address and m_gizmo.
 */
#include "groundwork/gui/url.h"

#include "groundwork/log/log.h"
#include "groundwork/process/browserwindow.h"
#include "groundwork/process/weburl.h"
#include "groundwork/render/bitmapclip.h"
#include "platform/process/shell.h"

#include <cerrno>
#include <cstring>

namespace {

ox::log::Log const log("gui.control.url");

} // namespace

int32_t CURL::Create(int32_t id, char const* text, char const* url, int32_t x, int32_t y, int32_t w, int32_t h,
    SpecialKey hotkey, int32_t flags)
{
    if (!url)
        return log.Error("CURL::Create: Missing URL.");
    m_url = url;
    return CButton::Create(id, text, x, y, w, h, hotkey, flags);
}

int32_t CURL::SetURL(char const* url)
{
    if (!url)
        return 0;
    m_url = url;
    return 1;
}

int32_t CURL::SetHeader(char const* header)
{
    if (!header)
        return 0;
    m_header = header;
    return 1;
}

// The rectangle alone decides unless the button has a bitmap and lacks CNTRL_BTNTRANSCLICK; then
// the pixel of bitmap 0 under the pointer must have non-zero alpha. With the button at x 100 and
// m_bitmapX 4, a pointer at 110 reads column 6. A null bitmap counts as a miss.
bool CURL::IsHit(intptr_t x, intptr_t y) const
{
    int32_t const px = static_cast<int32_t>(x);
    int32_t const py = static_cast<int32_t>(y);
    if (!m_mouseArea.IsPntInRect(px, py))
        return false;
    if (!(m_flags & CNTRL_HASBITMAP) || (m_flags & CNTRL_BTNTRANSCLICK))
        return true;
    BitmapClip const* normal = m_bitmaps[0];
    Rgba pixel;
    return normal && normal->GetPixel(px - GetX() - m_bitmapX, py - GetY() - m_bitmapY, pixel) && pixel.a != 0;
}

int32_t CURL::GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p)
{
    // Taken before the base handler runs, since that call may change m_state and the earlier press
    // would no longer be visible.
    bool const wasPressed = m_state == XGUI_PRESSED;
    bool const hit = msg == 8 && IsHit(a, b);
    int32_t const result = CButton::GuiMsgHandler(msg, a, b, c, p);
    if (result != 0 || !wasPressed)
        return result;
    if ((msg == 0 && m_state == XGUI_RELEASED) || (msg == 8 && hit && m_state == XGUI_HIGHLIGHT))
        Open();
    return result;
}

int32_t CURL::Open() const
{
    // This test comes first, so an address holding "@" is treated as mail even when m_gizmo is
    // set.
    if (m_url.find('@') != std::string::npos) {
        if (!IsMailAddress(m_url))
            return log.Error("CURL::Open: Refused to open what is not a mail address: %.200s", m_url.c_str());
        std::string const link = "mailto:" + m_url;
        if (!platform::OpenUrl(link))
            return log.Error("CURL::Open: Unable to start the desktop's opener: %.200s: %s", link.c_str(),
                platform::OpenUrlFailure(errno).c_str());
        return 1;
    }
    if (!m_gizmo)
        return xShowURL(m_url);
    if (!IsWebUrl(m_url))
        return log.Error("CURL::Open: Refused to open what is not a web address: %.200s", m_url.c_str());
    uint32_t process = 0;
    return xStartGizmo(m_url, false, "browser.ini", m_header, process, "", "", 4294967295u, "", "", "", "", "");
}
