/*
 * Reserves an area of the rendered window for native overlays and draws an image there itself.
 * Create makes the image and the click catcher and registers for window messages; SetBrowser adds
 * the hosted overlay. WinMsgHandler stores the client size and calls MoveWindows, which puts both
 * overlays back over the control. DoCopyImage writes the hosted pixels into the bitmap, and Draw
 * shows it through the one clip that all state slots share.
 */
#include "groundwork/gui/transparent.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "platform/system/walltime.h"
#include "platform/window/nativeoverlay.h"

#include <algorithm>
#include <vector>

namespace {

Rgba const kPlaceholder(100, 100, 100, 100);

} // namespace

// Defined here because the unique_ptr member needs the full NativeOverlay type, which the header
// only declares.
CTransparent::CTransparent() = default;

CTransparent::~CTransparent()
{
    // Before the members go: no window message may reach a half-destroyed control.
    UnRegisterWinMsgAll(this);
    ReleaseImage();
}

void CTransparent::ReleaseImage()
{
    // The clip was created from the bitmap, so it goes first.
    BitmapManager::Instance().DestroyClip(m_clip);
    BitmapManager::Instance().Destroy(m_bitmap);
}

void CTransparent::MakeImage(int32_t w, int32_t h)
{
    ReleaseImage();
    if (w > 0 && h > 0) {
        m_bitmap = BitmapManager::Instance().Create(w, h);
        if (m_bitmap) {
            m_bitmap->FillRect({ 0, 0, w, h }, kPlaceholder);
            m_clip = BitmapManager::Instance().CreateClip(m_bitmap);
        }
    }
    // Every state draws the same clip. The slots must be refilled whenever the image is replaced,
    // or Draw would use a destroyed clip.
    for (BitmapClip const*& slot : m_bitmaps)
        slot = m_clip;
}

int32_t CTransparent::Create(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, CWindowBase* window)
{
    // The bitmap flag is forced on, since Draw shows no image without it.
    if (!CControlBase::Create(kId, x, y, w, h, static_cast<int32_t>(flags) | CNTRL_HASBITMAP))
        return 0;
    m_textX = 0;
    m_textY = 0;
    m_font = glb && glb->windowManager ? glb->windowManager->GetDefaultFont() : nullptr;
    MakeImage(w, h);
    m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
    m_hotkeyDown = 0;
    // Overlays are placed by window position plus control position: a window at 100 and a control
    // at 20 give 120. Without a window the origin is 0.
    int32_t const wx = window ? window->GetX() : 0;
    int32_t const wy = window ? window->GetY() : 0;
    m_child = std::make_unique<platform::NativeOverlay>();
    m_child->Place(wx + x, wy + y, w, h);
    RegisterWinMsg(this, kWmCommand);
    RegisterWinMsg(this, platform::WM_SIZE);
    RegisterWinMsg(this, kWmCtlColorBtn);
    m_childX = static_cast<int16_t>(wx + x);
    m_childY = static_cast<int16_t>(wy + y);
    return 1;
}

void CTransparent::SetBrowser(platform::NativeOverlay* browser, bool show, bool place)
{
    m_browser = browser;
    // Place uses the plain position; MoveWindows then adds the centring offset for a client area
    // larger than the rendered one.
    if (place && m_browser) {
        int32_t const wx = m_window ? m_window->GetX() : 0;
        int32_t const wy = m_window ? m_window->GetY() : 0;
        m_browser->Place(wx + GetX(), wy + GetY(), GetWidth(), GetHeight());
        MoveWindows();
    }
    for (platform::NativeOverlay* overlay : { m_browser, m_child.get() }) {
        if (!overlay)
            continue;
        if (show)
            overlay->Show();
        else
            overlay->Hide();
    }
}

void CTransparent::EnableMouseClickButton(bool enable)
{
    if (!m_child)
        return;
    if (enable)
        m_child->Hide();
    else
        m_child->Show();
}

void CTransparent::MoveWindows()
{
    Render& render = Render::Instance();
    // Before the first WM_SIZE the rendered size stands in for the client size, which makes the
    // offsets below 0.
    int32_t const clientWidth = m_clientWidth > 0 ? m_clientWidth : render.GetActiveWidth();
    int32_t const clientHeight = m_clientHeight > 0 ? m_clientHeight : render.GetActiveHeight();
    // The rendered picture is taken as centred in a larger client area: a client width of 1920 and
    // an active width of 1280 shift the overlays by 320. A smaller client area shifts nothing.
    int32_t const dx = clientWidth > render.GetActiveWidth() ? (clientWidth - render.GetActiveWidth()) / 2 : 0;
    int32_t const dy = clientHeight > render.GetActiveHeight() ? (clientHeight - render.GetActiveHeight()) / 2 : 0;
    int32_t const wx = m_window ? m_window->GetX() : 0;
    int32_t const wy = m_window ? m_window->GetY() : 0;
    for (platform::NativeOverlay* overlay : { m_browser, m_child.get() })
        if (overlay)
            overlay->Move(GetX() + wx + dx, GetY() + wy + dy);
}

int32_t CTransparent::WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!sglb || window != static_cast<platform::WindowHandle>(sglb->mainWindow))
        return 0;
    switch (message) {
    case platform::WM_SIZE:
        // Minimising keeps the last client size, so the overlays stay where they were.
        if (wParam != platform::SIZE_MINIMIZED) {
            // The low 16 bits hold the width and the next 16 the height: 0x02580320 means 800 by
            // 600.
            m_clientWidth = static_cast<int32_t>(static_cast<uint32_t>(lParam) & 0xFFFFu);
            m_clientHeight = static_cast<int32_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFFu);
            MoveWindows();
        }
        return 0;
    case kWmCommand:
        if ((wParam & 0xFFFFu) == kChildId && ((wParam >> 16) & 0xFFFFu) == kBnClicked && glb && glb->windowManager
            && !glb->windowManager->GetTopmostModalWindow())
            SendGUIMessage(2, m_parentId, m_id, 0, nullptr);
        return 0;
    default:
        // The catcher paints nothing of its own here, so there is no brush to give.
        return 0;
    }
}

int32_t CTransparent::SetState(int32_t state)
{
    // The catcher follows the state only while a browser is set. States other than released and
    // hidden leave it as it is.
    if (m_browser && m_child) {
        if (state == XGUI_RELEASED)
            m_child->Show();
        else if (state == XGUI_HIDDEN)
            m_child->Hide();
    }
    return CControlBase::SetState(state);
}

int32_t CTransparent::SetSize(int32_t w, int32_t h)
{
    int32_t const result = CControlBase::SetSize(w, h);
    if (result) {
        // A new image starts as the placeholder again, so an earlier snapshot is lost until the
        // next DoCopyImage.
        MakeImage(GetWidth(), GetHeight());
        m_mouseArea.SetXYWH(GetX(), GetY(), GetWidth(), GetHeight());
        if (m_child)
            m_child->Resize(GetWidth(), GetHeight());
    }
    return result;
}

CControlBase* CTransparent::Clone()
{
    auto* copy = new CTransparent;
    copy->Copy(*this);
    // Its own placeholder: the source's image goes with the source.
    copy->MakeImage(GetWidth(), GetHeight());
    return copy;
}

void CTransparent::DoCopyImage()
{
    int64_t const now = platform::WallClockSeconds();
    // Whole seconds are compared: after a copy in second 10, calls in 10 and 11 return and one in
    // 12 copies.
    if (now <= m_lastSnapshot + 1)
        return;
    // Noted before the attempt, so a failed snapshot also waits for its next turn.
    m_lastSnapshot = now;
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    // The pixel count is checked against the reported size because the loop below indexes by it.
    if (m_browser && m_bitmap && m_browser->Snapshot(pixels, width, height) && width > 0 && height > 0
        && pixels.size() >= static_cast<size_t>(width) * static_cast<size_t>(height)) {
        // Just the overlap of both sizes is copied; the rest of the bitmap keeps its pixels.
        int const w = std::min(width, m_bitmap->GetWidth());
        int const h = std::min(height, m_bitmap->GetHeight());
        Rgba* target = m_bitmap->GetImage();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The two images may differ in width, so each is indexed by its own row length.
                // Red is taken from bits 16 to 23, and alpha is set to 255: 0x00336699 becomes
                // (0x33, 0x66, 0x99, 255).
                uint32_t const p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                target[static_cast<size_t>(y) * static_cast<size_t>(m_bitmap->GetWidth()) + static_cast<size_t>(x)]
                    = Rgba(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255);
            }
    }
    Invalidate();
}

void CTransparent::Draw(int32_t x, int32_t y)
{
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN || !(m_flags & CNTRL_HASBITMAP))
        return;
    // A state without a slot gives a negative index and draws no image.
    int const slot = SlotOfState(m_state);
    if (slot >= 0)
        DrawBitmap(m_bitmaps[slot], x, y);
}
