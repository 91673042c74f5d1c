/*
 * Moves the main window between windowed and full-screen states and tells the mouse how far the
 * rendered screen is shifted inside the window. The inline setters only store values; Update turns
 * them into a window style, size and position. FullScreen and NormalScreen switch the platform
 * mode, then the flag, then call Update, which reads that flag. Update zeroes the offsets, so
 * CalculateOffsets has to run after it when the client area is larger than the active size.
 */
#include "groundwork/render/screenstate.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "platform/window/window.h"
#include "platform/window/windowsurface.h"

namespace {

platform::WindowHandle MainWindow()
{
    return sglb ? static_cast<platform::WindowHandle>(sglb->mainWindow) : nullptr;
}

} // namespace

int CScreenState::Init(uint32_t width, uint32_t height)
{
    int screenWidth = 0, screenHeight = 0;
    platform::GetScreenSize(screenWidth, screenHeight);
    // Widened to 64 bits so that the unsigned size and the signed screen size compare by value.
    if (int64_t(width) > screenWidth || int64_t(height) > screenHeight)
        return 0;
    SetActiveSize(width, height);
    return 1;
}

uint32_t CScreenState::Style() const
{
    if (m_fullScreen)
        return kFullScreenStyle;
    // Without a frame the title bar style 0x02CB0000 becomes 0x02CA0000; without a title bar but
    // with a frame, 0x020B0000 becomes 0x028B0000.
    uint32_t style = m_titleBar ? kTitleBarStyle : kFullScreenStyle;
    if (m_frame)
        style |= kBorder;
    else
        style &= ~kMaximizeBox;
    return style;
}

void CScreenState::Update(bool maximize)
{
    m_offsetX = 0;
    m_offsetY = 0;
    int screenWidth = 0, screenHeight = 0;
    platform::GetScreenSize(screenWidth, screenHeight);
    // The frame and caption take no pixels of their own here: the window's
    // size is the rendered screen's.
    int64_t width = m_activeWidth;
    int64_t height = m_activeHeight;
    if (m_fullScreen) {
        width = screenWidth;
        height = screenHeight;
    }
    if (platform::WindowHandle window = MainWindow()) {
        platform::SetWindowStyle(window, Style());
        if (!m_fullScreen)
            platform::MoveWindow(window, int((screenWidth - width) / 2), int((screenHeight - height) / 2), int(width), int(height));
        platform::ShowWindow(window, platform::SW_SHOWDEFAULT);
        if (maximize && m_maximize && !m_fullScreen)
            platform::MaximizeWindow(window);
    }
    PassOffsetsToMouse();
}

void CScreenState::CalculateOffsets()
{
    m_offsetX = 0;
    m_offsetY = 0;
    int width = 0, height = 0;
    platform::GetClientSize(MainWindow(), width, height);
    // A client width of 1000 with an active width of 800 gives an offset of 100; a smaller client
    // area keeps 0.
    if (int64_t(width) > m_activeWidth)
        m_offsetX = int32_t((width - int64_t(m_activeWidth)) / 2);
    if (int64_t(height) > m_activeHeight)
        m_offsetY = int32_t((height - int64_t(m_activeHeight)) / 2);
    PassOffsetsToMouse();
}

void CScreenState::PassOffsetsToMouse() const
{
    if (glb && glb->mouse)
        glb->mouse->SetMouseAdd(m_offsetX, m_offsetY);
}

int CScreenState::FullScreen(int on)
{
    if (!on) {
        NormalScreen();
        return 1;
    }
    if (m_fullScreen)
        return 1;
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("ScreenState.FullScreen"));
    platform::WindowHandle window = MainWindow();
    // Read before the switch, so that the Update in NormalScreen maximizes the window again if it
    // was maximized.
    m_maximize = window && platform::IsMaximized(window) ? 1 : 0;
    if (window && !platform::SetFullScreen(window, true))
        return 0;
    m_fullScreen = 1;
    Update();
    if (window)
        platform::BringWindowToFront(window);
    return 1;
}

void CScreenState::NormalScreen()
{
    if (!m_fullScreen)
        return;
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("ScreenState.NormalScreen"));
    platform::WindowHandle window = MainWindow();
    if (window)
        platform::SetFullScreen(window, false);
    m_fullScreen = 0;
    Update();
    if (window) {
        platform::InvalidateWindow(window);
        platform::BringWindowToFront(window);
    }
}
