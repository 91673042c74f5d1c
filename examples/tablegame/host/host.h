// What a program over the libraries makes before anything else and takes
// down after everything else: the window manager and the frame joined, the
// process globals, and the GUI with its 800 x 600 main window. The GUI runs on
// SDL's dummy video driver unless the caller chose another driver.
#pragma once

#include "groundwork/core/globals.h"
#include "groundwork/core/globalsscope.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/render/render.h"

#include <cstdlib>
#include <memory>

class Host {
public:
    explicit Host(char const* application)
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        CWinCtrl::JoinGlobals();
        Render::JoinFrame();
        m_globals = std::make_unique<GlobalsScope>();
        SetApplicationName(application);
        m_gui = InitClientGUI(800, 600);
        if (m_gui)
            glb->windowManager->Create();
    }
    ~Host()
    {
        if (m_gui) {
            glb->windowManager->RemoveAll();
            Render::Instance().Exit();
            xExit();
        }
        m_globals.reset();
        Render::LeaveFrame();
        CWinCtrl::LeaveGlobals();
    }
    Host(Host const&) = delete;
    Host& operator=(Host const&) = delete;

    [[nodiscard]] bool Started() const { return m_gui; }

private:
    std::unique_ptr<GlobalsScope> m_globals;
    bool m_gui { false };
};
