/*
 * Lets tests build dialogs from resource files and click in them. SetUp enters the scratch folder,
 * starts the GUI and creates the window manager; tests then write files with Put and send input
 * with Click or Button, which run frames so the events are handled before they return. A derived
 * fixture calls this SetUp first and this TearDown last, because its windows live in the manager
 * set up here.
 */
#pragma once

#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/dummygui.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/filesystem.h"
#include "platform/window/window.h"
#include "platform/window/windowinput.h"
#include "platform/window/windowsurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

// The GUI of a table process on SDL's dummy video driver, with a scratch
// folder as the current folder for the resource files the tests write.
// Clicks go in as real display events and run through xHandler.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::GetCurrentFolder(m_previous));
        ASSERT_TRUE(platform::SetCurrentFolder(m_folder.Path()));
        ASSERT_TRUE(StartDummyGui("TableTest", m_runtime.Path()));
        ASSERT_NE(glb->windowManager, nullptr);
        ASSERT_NE(LanguageTool::Get(), nullptr);
        LanguageTool::Get()->ParseDebugOptions("showtextframes", "no");
        Manager().Create();
    }
    void TearDown() override
    {
        StopDummyGui();
        // Leaves the scratch folder before the members are destroyed, since some systems refuse to
        // remove a folder that is current.
        platform::SetCurrentFolder(m_previous);
    }

    static CWinCtrl& Manager() { return *glb->windowManager; }
    static platform::WindowHandle Window() { return static_cast<platform::WindowHandle>(sglb->mainWindow); }
    // Queued messages are processed before the handler runs, so a frame already sees their effect.
    // With the default of two rounds, messages queued during the first are handled in the second.
    static void Frames(int count = 2)
    {
        for (int i = 0; i < count; ++i) {
            msgcoord::Coordinator::Instance().ProcessQueue();
            xHandler();
        }
    }
    static void Button(bool down, int x, int y)
    {
        platform::windowinput::PushMouseMotion(Window(), x, y);
        platform::windowinput::PushMouseButton(Window(), 1, down, x, y);
        Frames();
    }
    // The move gets its own frames before the press, so the control under the pointer knows of it.
    // Press and release are handled in separate frames as well.
    static void Click(int x, int y)
    {
        platform::windowinput::PushMouseMotion(Window(), x, y);
        Frames();
        Button(true, x, y);
        Button(false, x, y);
    }
    void Put(std::string const& name, std::string const& text)
    {
        // Binary mode keeps line ends as written. The temporary stream closes at the end of the
        // statement, so the file is complete when a test loads it.
        std::ofstream(m_folder.Path() + "/" + name, std::ios::binary) << text;
    }

    GuiJoin m_join;
    ScratchFolder m_runtime;
    ScratchFolder m_folder;
    std::string m_previous;
    HostGlobals m_globals;
};
