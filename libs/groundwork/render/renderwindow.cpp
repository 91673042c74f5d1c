/*
 * Connects the renderer to its window: it sets up the screen size and back buffer, copies changed
 * areas to the window surface and answers window messages. Changed rectangles collect in m_dirty;
 * Flip runs the draw pass and converts them to the surface, while Paint copies the areas the
 * window system asks for. Both go through ToSurface, which applies the screen state's offset. Init
 * has to come first, and Exit releases what it set up. JoinFrame puts the entry points into the
 * frame hook table.
 */
#include "groundwork/core/globals.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/msgsys.h"
#include "groundwork/gui/winmsg.h"
#include "groundwork/log/log.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/frontconvert.h"
#include "groundwork/render/render.h"
#include "groundwork/render/screenbase.h"
#include "platform/window/windowsurface.h"

static ox::log::Log const log("render.render");

namespace {

// Init and Exit both walk this list, so a message added here is registered and unregistered
// together; without a case in WinMsgHandler it is ignored.
uint32_t const kWindowMessages[] = { platform::WM_PAINT, platform::WM_DISPLAYCHANGE, platform::WM_ACTIVATEAPP,
    platform::WM_QUERYNEWPALETTE, platform::WM_PALETTECHANGED, platform::WM_SIZE, platform::WM_SYSCOMMAND };

constexpr uint32_t kDrawPass = 2;
constexpr int32_t kDrawPassPriority = -102;

} // namespace

// Returns false at the first step that ends it and undoes nothing itself: the registrations and
// m_window stay until Exit removes them.
bool Render::Init(platform::WindowHandle window, int width, int height)
{
    for (uint32_t message : kWindowMessages)
        RegisterWinMsg(this, message);
    CMsgSys::RegisterMsg(this, kDrawPass, kDrawPassPriority);

    m_window = window;
    if (!window)
        log.Error("Window handle is NULL.");
    platform::SurfaceView surface;
    if (!platform::GetWindowSurface(window, surface))
        return log.Error("Device context is NULL.");

    int bufferWidth = width;
    int bufferHeight = height;
    // A refused size falls back to 800 x 664, then to 800 x 600. If 1024 x 768 is refused and 800
    // x 664 accepted, the back buffer is made 800 x 664 too, so it matches the screen state and
    // not the request.
    if (!m_screenState.Init(uint32_t(width), uint32_t(height))) {
        if (m_screenState.Init(800, 664)) {
            bufferWidth = 800;
            bufferHeight = 664;
        } else if (m_screenState.Init(800, 600)) {
            bufferWidth = 800;
            bufferHeight = 600;
        } else {
            log.Error("Screen resolution is too low.");
            return log.Error("Failed to init screen state.");
        }
    }
    if (!CreateBackBuffer(bufferWidth, bufferHeight))
        return false;
    // The window is made without a size; the screen state gives it the
    // rendered screen's size and style (maximizing is left to the program).
    m_screenState.Update(false);
    if (!InitFrontBuffer())
        return false;
    platform::ShowWindow(window, platform::SW_SHOWDEFAULT);
    platform::UpdateWindow(window);
    return true;
}

// Creates nothing: it reads the depth of the window's surface, 32 for 4 bytes per pixel.
// WM_DISPLAYCHANGE calls it again because the depth may have changed.
bool Render::InitFrontBuffer()
{
    platform::SurfaceView surface;
    if (!platform::GetWindowSurface(m_window, surface))
        return log.Error("Render::Init(): Couldn't create dib section! error(%d)", 0);
    m_bitsPerPixel = surface.bytesPerPixel * 8;
    s_surfaceDepth = m_bitsPerPixel;
    InvalidateScreen();
    return true;
}

int Render::ScreenColorDepth()
{
    return s_surfaceDepth;
}

// An empty dirty list ends it before the draw pass is sent. If the surface can't be had, the list
// is left untouched, so the next call tries the same rectangles again.
void Render::Flip()
{
    if (m_dirty.IsEmpty() || !m_backBuffer || !m_window)
        return;
    platform::SurfaceView surface;
    if (!platform::GetWindowSurface(m_window, surface))
        return;
    m_dirty.Lock();
    // The old value is put back afterwards, so a Flip called from within a draw pass does not
    // clear the flag for the outer one.
    bool const outerPass = m_inDrawPass;
    m_inDrawPass = true;
    CMsgSys::SendMsg(kDrawPass, 0, 0);
    m_inDrawPass = outerPass;
    if (m_flipEnabled) {
        int count = 0;
        auto const& rects = m_dirty.GetRects(count);
        // The draw pass may have changed the window's size: fetch the surface again.
        platform::GetWindowSurface(m_window, surface);
        int const offsetX = m_screenState.GetOffsetX();
        int const offsetY = m_screenState.GetOffsetY();
        for (int i = 0; i < count; ++i) {
            auto const& r = rects[size_t(i)];
            // The invalidated area reaches one pixel further right and down than the copied
            // rectangle: x 10, width 20 and offset 5 invalidate 15 to 36.
            platform::InvalidateRect(m_window, r.x + offsetX, r.y + offsetY, r.x + r.width + offsetX + 1, r.y + r.height + offsetY + 1);
            ToSurface(surface, r);
        }
        if (count > 0) {
            HandleValidating();
            // UpdateWindow paints at once through Paint; the flag tells it that the surface
            // already holds these rectangles.
            m_flipping = true;
            platform::UpdateWindow(m_window);
            m_flipping = false;
        }
    }
    m_dirty.Unlock();
    // While flipping is off the rectangles are kept, so that a later Flip with it on can show
    // them.
    if (m_flipEnabled)
        m_dirty.Clear();
}

void Render::ToSurface(platform::SurfaceView const& surface, render::Rectangle<int> const& rect)
{
    // The surface may be smaller than the screen at its offset (a window
    // being resized): only the part on it is converted.
    int const offsetX = m_screenState.GetOffsetX();
    int const offsetY = m_screenState.GetOffsetY();
    // The first rectangle is the surface in screen coordinates. With offset 100, a surface 850
    // wide covers columns -100 to 749, and the cut against an 800 wide back buffer leaves 0 to
    // 749.
    auto const area = rect.Intersect({ -offsetX, -offsetY, surface.width, surface.height })
                          .Intersect({ 0, 0, m_width, m_height });
    if (area.IsEmpty())
        return;
    UpdateFrontBuffer(m_backBuffer.get(), m_width, surface.pixels, surface.pitch, m_bitsPerPixel, area, offsetX, offsetY);
}

// Takes the excluded rectangles out of the window's pending update, so Flip calls it before
// UpdateWindow and Paint before BeginPaint. The list is not cleared and applies again next time.
void Render::HandleValidating()
{
    if (m_exclude.IsEmpty() || !m_window)
        return;
    int count = 0;
    auto const& rects = m_exclude.GetRects(count);
    for (int i = 0; i < count; ++i) {
        auto const& r = rects[size_t(i)];
        platform::ValidateRect(m_window, r.x, r.y, r.x + r.width, r.y + r.height);
    }
}

void Render::Paint()
{
    HandleValidating();
    int count = 0;
    platform::RegionBox const* boxes = platform::BeginPaint(m_window, count);
    // A flip has already put its rectangles on the surface; any other paint
    // (an exposed or resized window) copies the back buffer first.
    if (m_flipEnabled && !m_flipping && m_backBuffer) {
        platform::SurfaceView surface;
        if (platform::GetWindowSurface(m_window, surface)) {
            int const offsetX = m_screenState.GetOffsetX();
            int const offsetY = m_screenState.GetOffsetY();
            // The boxes are corners in window coordinates; ToSurface wants screen coordinates and
            // a size. With offset 10, a box from 30 to 50 becomes x 20, width 20.
            for (int i = 0; i < count; ++i)
                ToSurface(surface,
                    { boxes[i].x1 - offsetX, boxes[i].y1 - offsetY, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1 });
        }
    }
    platform::EndPaint(m_window);
}

int32_t Render::WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Exit sets m_window to null, so messages that come in after it end here too.
    if (!window || window != m_window)
        return 0;
    switch (message) {
    case platform::WM_PAINT:
        Paint();
        return 0;
    case platform::WM_SIZE:
        if (wParam == platform::SIZE_RESTORED || wParam == platform::SIZE_MAXIMIZED) {
            Activate();
            if (platform::GetWindowStyle(window) == 0)
                platform::ShowWindow(window, platform::SW_RESTORE);
            m_screenState.CalculateOffsets();
        } else if (wParam == platform::SIZE_MINIMIZED) {
            DeActivate();
            if ((platform::GetWindowStyle(window) & 0x00C40000u) == 0)
                platform::ShowWindow(window, platform::SW_MINIMIZE);
        } else {
            m_screenState.CalculateOffsets();
        }
        // A new size brings a new surface with nothing on it.
        InvalidateScreen();
        platform::InvalidateWindow(window);
        return 0;
    case platform::WM_ACTIVATEAPP:
        if (wParam == 1) {
            Activate();
            if (platform::GetWindowStyle(window) == 0)
                platform::ShowWindow(window, platform::SW_RESTORE);
        } else {
            DeActivate();
        }
        return 0;
    case platform::WM_DISPLAYCHANGE:
        m_screenState.Update();
        InitFrontBuffer();
        return 0;
    case platform::WM_SYSCOMMAND:
        // The low four bits are used by the system itself and are masked off before comparing. A
        // key press that would open the window menu is swallowed; other commands get the default
        // handling.
        if ((wParam & 0xFFF0) != platform::SC_KEYMENU)
            platform::DefaultWindowProcedure(window, message, wParam, lParam);
        return 0;
    default:
        // Never a palette device: the palette messages have nothing to realize.
        return 0;
    }
}

void Render::Activate()
{
    m_active = true;
    if (m_window)
        platform::InvalidateWindow(m_window);
}

void Render::DeActivate()
{
    m_active = false;
}

bool Render::SetScreenWindowProperties(bool titleBar, bool frame, bool maximize)
{
    m_screenState.TitleBar(titleBar);
    m_screenState.Frame(frame);
    m_screenState.Maximize(maximize);
    m_screenState.Update();
    if (glb && glb->mouse)
        glb->mouse->SetCursor(CMouse::CURSOR_ARROW);
    return true;
}

void Render::SetActiveScreenSize(int width, int height)
{
    m_activeWidth = width;
    m_activeHeight = height;
    // A negative size is raised to 0 first: cast directly, -1 would become 4294967295.
    m_screenState.SetActiveSize(uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)));
    m_screenState.CalculateOffsets();
}

bool Render::FullScreen(bool on)
{
    return m_screenState.FullScreen(on ? 1 : 0) != 0;
}

void Render::SetMaximized(bool maximized)
{
    if (m_window)
        platform::ShowWindow(m_window, maximized ? platform::SW_MAXIMIZE : platform::SW_RESTORE);
}

// Asks the window's style instead of a stored flag, so maximizing done by the user counts too.
bool Render::IsMaximized() const
{
    return m_window && (platform::GetWindowStyle(m_window) & platform::WS_MAXIMIZE) != 0;
}

POINT Render::GetScreenOffset() const
{
    return { m_screenState.GetOffsetX(), m_screenState.GetOffsetY() };
}

bool Render::EnableFlipScreen(bool enable)
{
    // Only the change from off to on needs a full redraw, since Flip and Paint copied nothing to
    // the surface while it was off.
    bool const changedToOn = enable && !m_flipEnabled;
    m_flipEnabled = enable;
    if (changedToOn) {
        InvalidateScreen();
        if (m_window)
            platform::InvalidateWindow(m_window);
    }
    return true;
}

void Render::Exit()
{
    for (uint32_t message : kWindowMessages)
        UnRegisterWinMsg(this, message);
    UnregisterAllMsgs();
    m_screenState.NormalScreen();
    BitmapManager::Instance().Exit();
    m_layers.clear();
    m_scratchLayers.clear();
    m_backBuffer.reset();
    m_dirty.Unlock();
    m_dirty.Create(0, 0);
    m_exclude.Create(0, 0);
    m_width = m_height = 0;
    m_activeWidth = m_activeHeight = 0;
    // Needs the handle, so m_window is cleared only after it.
    if (m_window)
        platform::ForgetWindowDrawing(m_window);
    m_window = nullptr;
}

namespace {

bool HookInit(void* window, int width, int height)
{
    return Render::Instance().Init(static_cast<platform::WindowHandle>(window), width, height);
}

void HookFlip()
{
    Render::Instance().Flip();
}

void HookExit()
{
    Render::Instance().Exit();
}

CScreenBase* CreateScreenBase()
{
    return new CScreenBase;
}

void DestroyScreenBase(CScreenBase* screenBase)
{
    delete screenBase;
}

} // namespace

void Render::JoinFrame()
{
    FrameHooks& hooks = FrameHookTable();
    hooks.createScreenBase = &CreateScreenBase;
    hooks.destroyScreenBase = &DestroyScreenBase;
    hooks.renderInit = &HookInit;
    hooks.renderFlip = &HookFlip;
    hooks.renderExit = &HookExit;
}

// The entries are null afterwards, so the table must not be called through until JoinFrame has run
// again.
void Render::LeaveFrame()
{
    FrameHooks& hooks = FrameHookTable();
    hooks.createScreenBase = nullptr;
    hooks.destroyScreenBase = nullptr;
    hooks.renderInit = nullptr;
    hooks.renderFlip = nullptr;
    hooks.renderExit = nullptr;
}
