#pragma once

#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/render/render.h"
#include "groundwork/render/rgba.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/screenshot.h"
#include "groundwork/testing/virtualdisplay.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// A GUI of its own on a virtual X display of its own, for tests that draw a
// scene into a real window and read the screen back: an 800 x 600 main
// window, centred on the 1024 x 768 display. Taken down in the host's order,
// the window manager's defaults cleared first, also when an assertion ends the
// test early.
class ScreenScene {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
    static constexpr int kLeft = (1024 - kWidth) / 2;
    static constexpr int kTop = (768 - kHeight) / 2;

    ScreenScene()
    {
        if (!VirtualDisplay::HasProgram("Xvfb") || !VirtualDisplay::HasProgram("xwd")
            || !VirtualDisplay::HasProgram("convert")) {
            m_unavailable = "Xvfb, xwd or convert is not installed (packages xvfb, x11-apps, imagemagick)";
            return;
        }
        m_display.emplace();
        if (m_display->Name().empty()) {
            m_unavailable = "Xvfb could not start a display";
            return;
        }
        ::setenv("DISPLAY", m_display->Name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("XDG_RUNTIME_DIR", m_folder.Path().c_str(), 1);
    }

    ~ScreenScene()
    {
        if (m_started) {
            glb->windowManager->RemoveAll();
            glb->windowManager->SetDefaultArrowUp(nullptr, nullptr, nullptr, nullptr);
            glb->windowManager->SetDefaultArrowDown(nullptr, nullptr, nullptr, nullptr);
            glb->windowManager->SetDefaultCheck(nullptr);
            glb->windowManager->SetDefaultFont(nullptr);
            xExit();
        }
        m_globals.reset();
        if (m_joined) {
            Render::LeaveFrame();
            CWinCtrl::LeaveGlobals();
        }
    }

    ScreenScene(ScreenScene const&) = delete;
    ScreenScene& operator=(ScreenScene const&) = delete;

    // Why this machine cannot show a scene; empty when it can.
    std::string const& Unavailable() const { return m_unavailable; }
    std::string const& DisplayName() const { return m_display->Name(); }
    ScratchFolder const& Folder() const { return m_folder; }

    // Starts the GUI of the program `application` with its window manager;
    // false when the main window could not be made.
    bool Start(char const* application)
    {
        CWinCtrl::JoinGlobals();
        Render::JoinFrame();
        m_joined = true;
        m_globals.emplace();
        SetApplicationName(application);
        LanguageTool::Get()->ParseDebugOptions("showtextframes", "no");
        if (!InitClientGUI(kWidth, kHeight))
            return false;
        m_started = true;
        Render::Instance().SetScreenWindowProperties(false, false, false);
        glb->windowManager->Create();
        return true;
    }

    // Draws the whole screen anew and shoots the main window into the PNG
    // `name` of the scene's folder: pixels 0xAARRGGBB in rows of kWidth, or
    // empty with the reason.
    std::vector<uint32_t> Shoot(std::string const& name, std::string& reason) const
    {
        Render::Instance().InvalidateScreen();
        for (int i = 0; i < 3; ++i)
            xHandler();
        return ShootScreen(m_display->Name(), m_folder / name, kLeft, kTop, kWidth, kHeight, reason);
    }

    // The colour of the shot's pixel (x, y) of the main window.
    static Rgba At(std::vector<uint32_t> const& shot, int x, int y)
    {
        size_t const i = size_t(y) * kWidth + size_t(x);
        if (i >= shot.size())
            return Rgba();
        uint32_t const p = shot[i];
        return Rgba(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255);
    }

private:
    std::string m_unavailable;
    ScratchFolder m_folder;
    std::optional<VirtualDisplay> m_display;
    std::optional<HostGlobals> m_globals;
    bool m_joined = false;
    bool m_started = false;
};
