/*
 * Shows HTML in a window of its own, drawn by a browser object from a library loaded at run time,
 * and keeps that window placed over a parent window. Init must succeed before CreateBrowserWindow
 * does anything, and the display and show calls need the window that it makes. Move and size
 * messages of the main window then drive the position and visibility. Destroy undoes all of it in
 * reverse and also runs from the destructor.
 */
#include "common/browser/browser.h"

#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "groundwork/render/render.h"
#include "platform/window/window.h"
#include "platform/window/windowsurface.h"

#include <algorithm>
#include <cstdlib>

static ox::log::Log const log("common.browser");

namespace common {

namespace {

    // A static control's face until the browser object draws over it.
    constexpr uint32_t kFace = 0x00F0F0F0;

    intptr_t StaticProcedure(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        if (message != platform::WM_PAINT)
            return platform::DefaultWindowProcedure(window, message, wParam, lParam);
        platform::SurfaceView view;
        if (!platform::GetWindowSurface(window, view) || view.bytesPerPixel != 4)
            return 0;
        for (int row = 0; row < view.height; ++row) {
            // The pitch counts bytes, not pixels, so the row is found on the byte pointer before
            // the cast to 32-bit pixels.
            auto* line = reinterpret_cast<uint32_t*>(view.pixels + static_cast<ptrdiff_t>(row) * view.pitch);
            std::fill(line, line + view.width, kFace);
        }
        platform::InvalidateWindow(window);
        int count = 0;
        (void)platform::BeginPaint(window, count);
        platform::EndPaint(window);
        return 0;
    }

    platform::WindowHandle MainWindow()
    {
        return sglb ? static_cast<platform::WindowHandle>(sglb->mainWindow) : nullptr;
    }

} // namespace

Browser::~Browser() { Destroy(); }

bool Browser::Init()
{
    if (!m_library.Load(kLibrary, 0))
        return log.Error("Init: Could not load browser.dll");
    m_embed = reinterpret_cast<EmbedFunction>(m_library.GetSymbol("EmbedBrowserObject"));
    m_unEmbed = reinterpret_cast<EmbedFunction>(m_library.GetSymbol("UnEmbedBrowserObject"));
    m_displayPage = reinterpret_cast<DisplayFunction>(m_library.GetSymbol("DisplayHTMLPage"));
    m_displayString = reinterpret_cast<DisplayFunction>(m_library.GetSymbol("DisplayHTMLStr"));
    if (!m_embed || !m_unEmbed || !m_displayPage || !m_displayString)
        return log.Error("Init: Could not locate functions in browser.dll");
    // Set only once all four functions are found, so the other methods can test this one flag
    // instead of each pointer.
    m_libraryLoaded = true;
    return true;
}

void Browser::CreateBrowserWindow(platform::WindowHandle parent, int x, int y, int width, int height)
{
    // Without the library the pop-up would only be a blank window nobody
    // keeps: make none.
    if (!m_libraryLoaded || m_windowExists || !platform::IsWindow(parent))
        return;
    if (!platform::IsWindowClassRegistered(kWindowClass)
        && platform::RegisterWindowClass(kWindowClass, &StaticProcedure) == 0)
        return;
    // A window left by DeleteBrowserWindow is used again; UpdatePosition below gives it the new
    // place and size.
    if (!m_browserWindow)
        m_browserWindow = platform::CreateWindow(kWindowClass, "", x, y, width, height);
    if (!m_browserWindow)
        return;
    m_parentWindow = parent;
    m_embed(platform::NativeWindowId(m_browserWindow));
    m_windowExists = true;
    RegisterWinMsg(this, platform::WM_MOVE);
    RegisterWinMsg(this, platform::WM_SIZE);
    // The rectangle is kept relative to the parent window, so that it stays valid when the parent
    // moves.
    m_left = x;
    m_top = y;
    m_right = x + width;
    m_bottom = y + height;
    UpdatePosition();
}

void Browser::DisplayPage(std::string const& url)
{
    if (m_windowExists)
        m_displayPage(platform::NativeWindowId(m_browserWindow), url.c_str());
}

void Browser::DisplayString(std::string const& html)
{
    if (m_windowExists)
        m_displayString(platform::NativeWindowId(m_browserWindow), html.c_str());
}

void Browser::ShowWindow(bool show)
{
    if (!m_windowExists)
        return;
    // Remembers what the caller asked for; WinMsgHandler consults it when the main window comes
    // back from being minimized.
    m_shown = show;
    platform::ShowWindow(m_browserWindow, show ? platform::SW_SHOW : platform::SW_HIDE);
}

// Removes only the browser object. The window itself and the message registrations stay until
// Destroy.
void Browser::DeleteBrowserWindow()
{
    if (!m_windowExists)
        return;
    m_unEmbed(platform::NativeWindowId(m_browserWindow));
    m_windowExists = false;
}

void Browser::Destroy()
{
    // Must come first: removing the browser object needs both the window and a function of the
    // library, which are given up below.
    DeleteBrowserWindow();
    UnRegisterWinMsgAll(this);
    if (m_browserWindow) {
        platform::ForgetWindowDrawing(m_browserWindow);
        platform::DestroyWindow(m_browserWindow);
        m_browserWindow = nullptr;
        // The class goes with its last window; another browser makes it again.
        (void)platform::UnregisterWindowClass(kWindowClass);
    }
    m_parentWindow = nullptr;
    m_shown = false;
    if (m_libraryLoaded) {
        m_library.Close();
        // The pointers lead into the library just closed and must not outlive it.
        m_embed = m_unEmbed = nullptr;
        m_displayPage = m_displayString = nullptr;
        m_libraryLoaded = false;
    }
}

void Browser::UpdatePosition()
{
    if (!platform::IsWindow(m_browserWindow) || !platform::IsWindow(m_parentWindow))
        return;
    int parentX = 0;
    int parentY = 0;
    platform::GetWindowPosition(m_parentWindow, parentX, parentY);
    POINT const offset = Render::Instance().GetScreenOffset();
    // With the parent at (100, 50), a screen offset of (10, 20) and a rectangle starting at (30,
    // 40), the window goes to (140, 110).
    platform::MoveWindow(m_browserWindow, parentX + offset.x + m_left, parentY + offset.y + m_top, m_right - m_left,
        std::abs(m_bottom - m_top));
    platform::InvalidateWindow(m_browserWindow);
    platform::UpdateWindow(m_browserWindow);
}

int32_t Browser::WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (m_windowExists && window == MainWindow()) {
        if (message == platform::WM_MOVE) {
            UpdatePosition();
        } else if (message == platform::WM_SIZE) {
            // The browser window is created without naming a parent, so it is hidden here by hand.
            // m_shown stays as it was, so restoring the main window shows the browser again only
            // if it was shown before.
            if (wParam == platform::SIZE_MINIMIZED) {
                platform::ShowWindow(m_browserWindow, platform::SW_HIDE);
            } else {
                if (m_shown)
                    platform::ShowWindow(m_browserWindow, platform::SW_SHOW);
                UpdatePosition();
                platform::UpdateWindow(m_parentWindow);
            }
        }
    }
    // Never claimed, so the main window's other receivers still see it.
    return static_cast<int32_t>(platform::DefaultWindowProcedure(m_browserWindow, message, wParam, lParam));
}

} // namespace common
