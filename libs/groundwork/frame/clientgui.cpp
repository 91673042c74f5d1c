/*
 * Starts, runs and takes down a program's GUI, whose window, class atom, mouse, keyboard and
 * screen base are kept in glb and sglb. Both starts make the GUI objects first and then, where a
 * window is wanted, register the class and create it; InitClientGUI also binds the renderer.
 * xHandler runs one frame and xExit undoes the start. Renderer, input, music and font caches are
 * reached through the frame hook table, where an empty hook skips its step.
 */
#include "groundwork/frame/clientgui.h"

#include "groundwork/container/objpool.h"
#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/frame/timer.h"
#include "groundwork/gui/cursormanager.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/winmsg.h"
#include "groundwork/gui/winmsgregistry.h"
#include "groundwork/log/log.h"
#include "groundwork/render/render.h"
#include "platform/window/cursor.h"
#include "platform/window/window.h"

#include <string>

namespace {

ox::log::Log const log("gui.frame");

// At most this many window messages per frame, so that a burst of input
// cannot starve drawing and timers.
constexpr int kMessagesPerFrame = 20;

platform::WindowHandle MainWindow() { return sglb ? static_cast<platform::WindowHandle>(sglb->mainWindow) : nullptr; }

// Every program's GUI draws through the renderer and its screen base and
// empties the font caches at exit, so the frame takes them in itself when
// nothing has claimed those entries; a host program needs no set-up.
void JoinDefaultLayers()
{
    FrameHooks const& hooks = FrameHookTable();
    // A host that has filled either renderer hook keeps its own set; the default joins only when
    // both are empty.
    if (!hooks.createScreenBase && !hooks.renderInit)
        Render::JoinFrame();
    if (!hooks.clearFontCaches)
        TrueTypeFontCache::JoinFrame();
}

bool xCreateGuiObjects()
{
    // Has to come before the screen base is made, as it may be what fills createScreenBase.
    // Objects that already exist are kept, so a second call adds only what is absent.
    JoinDefaultLayers();
    if (!glb || !sglb)
        return log.Error("Out of memory");
    FrameHooks const& hooks = FrameHookTable();
    if (!glb->screenBase && hooks.createScreenBase)
        glb->screenBase = hooks.createScreenBase();
    if (!glb->mouse)
        glb->mouse = new CMouse;
    if (!glb->keyboard)
        glb->keyboard = new CKeyboard;
    if (hooks.createScreenBase && !glb->screenBase)
        return log.Error("Out of memory");
    return true;
}

// Needs sglb, which xCreateGuiObjects has checked. The atom is kept so that xExit can unregister
// the class.
bool RegisterMainClass()
{
    uint16_t const atom = platform::RegisterWindowClass(GetApplicationName(), &MainWindowProc);
    if (atom == 0) {
        char const* reason
            = platform::IsWindowClassRegistered(GetApplicationName()) ? "Class already exists" : "Unknown";
        return log.Error("RegisterClass failed. Reason: %s.", reason);
    }
    sglb->mainWindowClassAtom = atom;
    return true;
}

platform::WindowHandle CreateMainWindow(char const* title)
{
    platform::WindowHandle const window = platform::CreateWindow(GetApplicationName(), title, 0, 0, 1, 1);
    // Stored even when null, so after a failed creation MainWindow gives null and not the handle
    // of an earlier window.
    sglb->mainWindow = window;
    return window;
}

} // namespace

bool InitClientGUI(int width, int height)
{
    if (!xCreateGuiObjects() || !RegisterMainClass())
        return false;
    platform::WindowHandle const window = CreateMainWindow("");
    if (!window)
        return false;
    FrameHooks const& hooks = FrameHookTable();
    // The window was created at 1 by 1; the wanted size goes to renderInit, which runs before the
    // window is shown.
    if (hooks.renderInit && !hooks.renderInit(window, width, height))
        return false;
    platform::ShowWindow(window, platform::SW_SHOWDEFAULT);
    return glb->screenBase != nullptr || !hooks.createScreenBase;
}

int32_t xInit(int, char* const*, bool createWindow)
{
    if (!xCreateGuiObjects())
        return 0;
    if (createWindow) {
        if (!RegisterMainClass())
            return 0;
        platform::WindowHandle const window = CreateMainWindow(GetApplicationName());
        if (!window)
            return 0;
        platform::ShowWindow(window, platform::SW_SHOWDEFAULT);
    }
    return glb && (glb->screenBase || !FrameHookTable().createScreenBase) ? 1 : 0;
}

int32_t xHandler()
{
    FrameHooks const& hooks = FrameHookTable();
    if (glb && glb->windowManager && hooks.guiInput)
        hooks.guiInput(glb->windowManager);
    if (glb && glb->mouse)
        glb->mouse->Invalidate();
    if (hooks.renderFlip)
        hooks.renderFlip();
    xUpdateObjTimers();
    platform::WindowMessage message;
    // Messages over the limit wait for later frames: with no new arrivals, 50 queued ones take
    // three frames, as 20, 20 and 10.
    for (int i = 0; i < kMessagesPerFrame && platform::PeekMessage(message); ++i) {
        // Quitting skips the rest of the frame, the keyboard, pools and sleep included. The exit
        // code is the low 32 bits of wParam, so 0xFFFFFFFF comes back as -1.
        if (message.number == platform::WM_QUIT)
            return static_cast<int32_t>(static_cast<uint32_t>(message.wParam));
        platform::DispatchMessage(message);
    }
    if (glb) {
        if (glb->keyboard)
            glb->keyboard->Tick();
        if (sglb && sglb->music && hooks.musicTicker)
            hooks.musicTicker(sglb->music);
        xHandlerObjPools();
    }
    xHandlerSleep();
    return 0;
}

void xExit()
{
    FrameHooks const& hooks = FrameHookTable();
    // The font caches are emptied while the renderer is still up; the window-message registrations
    // go last, after DestroyWindow has run.
    if (hooks.clearFontCaches)
        hooks.clearFontCaches();
    if (glb && glb->mouse)
        glb->mouse->Exit();
    CursorManager::Instance().DestroyCursors();
    if (hooks.renderExit)
        hooks.renderExit();
    if (sglb) {
        // The class is unregistered only after its window is gone. Clearing the handle and the
        // atom leaves nothing stale for a later start.
        platform::DestroyWindow(MainWindow());
        sglb->mainWindow = nullptr;
        if (sglb->mainWindowClassAtom != 0)
            platform::UnregisterWindowClass(sglb->mainWindowClassAtom);
        sglb->mainWindowClassAtom = 0;
    }
    if (glb) {
        if (glb->screenBase && hooks.destroyScreenBase)
            hooks.destroyScreenBase(glb->screenBase);
        glb->screenBase = nullptr;
        delete glb->mouse;
        glb->mouse = nullptr;
        delete glb->keyboard;
        glb->keyboard = nullptr;
    }
    if (sglb) {
        delete sglb->winMsgRegistrations;
        sglb->winMsgRegistrations = nullptr;
    }
}

void ShowScreenWindow()
{
    if (!sglb)
        return;
    // The new window reuses the registered class, so a start that created a window must have run
    // before.
    platform::DestroyWindow(MainWindow());
    platform::WindowHandle const window = CreateMainWindow(GetApplicationName());
    if (!window)
        return;
    platform::ShowWindow(window, platform::SW_SHOWDEFAULT);
    platform::SetCursor(platform::LoadSystemCursor(platform::SystemCursor::Arrow));
}

void xShowSystemWindow()
{
    platform::WindowHandle const window = MainWindow();
    if (!platform::IsWindow(window))
        return;
    platform::BringWindowToFront(window);
    platform::ShowWindow(window, platform::IsMinimized(window) ? platform::SW_RESTORE : platform::SW_SHOW);
}
