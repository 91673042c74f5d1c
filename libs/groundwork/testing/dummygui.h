#pragma once

// The client GUI as a program has it, on SDL's dummy video driver, for
// fixtures that drive windows and controls without a display.

#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/render.h"
#include "platform/window/window.h"
#include "platform/window/windowsurface.h"

#include <cstdlib>
#include <string>

// The window manager joined to the globals and the renderer to the frame, as
// a host does before it makes its globals. A fixture holds it before its
// HostGlobals, so that it leaves after them.
class GuiJoin {
public:
    GuiJoin()
    {
        CWinCtrl::JoinGlobals();
        Render::JoinFrame();
    }
    ~GuiJoin()
    {
        CWinCtrl::LeaveGlobals();
        Render::LeaveFrame();
    }
    GuiJoin(GuiJoin const&) = delete;
    GuiJoin& operator=(GuiJoin const&) = delete;
};

// Starts the GUI of the program `application` at 800 x 600 on the dummy
// driver, with `runtime` as the runtime folder (where the window directory
// goes), after the display events and bus messages an earlier test left.
// False when the GUI could not start.
[[nodiscard]] inline bool StartDummyGui(char const* application, std::string const& runtime)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    platform::ClearMessageQueue();
    msgcoord::Coordinator::Instance().ProcessQueue();
    SetApplicationName(application);
    platform::SetScreenSizeForTesting(800, 600);
    return InitClientGUI(800, 600);
}

// Takes down what StartDummyGui started: the manager's windows, the GUI, the
// test screen size, and what the shut-down posted.
inline void StopDummyGui()
{
    glb->windowManager->RemoveAll();
    xExit();
    platform::SetScreenSizeForTesting(0, 0);
    msgcoord::Coordinator::Instance().ProcessQueue();
}
