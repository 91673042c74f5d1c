#pragma once

#include "groundwork/core/globals.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/dummygui.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/window/window.h"
#include "platform/window/windowinput.h"
#include "platform/window/windowsurface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

// What window callbacks received: (msg, window id, a, b).
using Delivered = std::tuple<int32_t, int32_t, intptr_t, intptr_t>;

// The GUI as a program has it, on SDL's dummy video driver: the globals with
// their window manager, the main window, the renderer at 800 x 600 and the
// manager in the draw pass. Input goes in as real display events.
class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDummyGui("GuiTest", m_runtime.Path()));
        ASSERT_NE(glb->windowManager, nullptr);
        // The debug options of an earlier test may have asked for the overlay.
        ASSERT_NE(LanguageTool::Get(), nullptr);
        LanguageTool::Get()->ParseDebugOptions("showtextframes", ShowTextFrames() ? "yes" : "no");
        manager().Create();
        s_delivered.clear();
    }
    void TearDown() override { StopDummyGui(); }

    // Whether the translator overlay is on for the test.
    virtual bool ShowTextFrames() const { return false; }
    static CWinCtrl& manager() { return *glb->windowManager; }
    static platform::WindowHandle Window() { return static_cast<platform::WindowHandle>(sglb->mainWindow); }
    static void Frames(int count = 2)
    {
        for (int i = 0; i < count; ++i)
            xHandler();
    }
    static void Move(int x, int y)
    {
        platform::windowinput::PushMouseMotion(Window(), x, y);
        Frames();
    }
    static void Button(bool down, int x, int y)
    {
        platform::windowinput::PushMouseMotion(Window(), x, y);
        platform::windowinput::PushMouseButton(Window(), 1, down, x, y);
        Frames();
    }
    static void Click(int x, int y)
    {
        Button(true, x, y);
        Button(false, x, y);
    }
    static void Key(uint32_t vk)
    {
        platform::windowinput::PushKey(Window(), vk, true);
        platform::windowinput::PushKey(Window(), vk, false);
        Frames();
    }
    static Rgba Pixel(int x, int y)
    {
        Render& render = Render::Instance();
        return render.GetBackBuffer()[y * render.GetWidthOld() + x];
    }
    // Callback of every test window: records what it received.
    static void Record(int32_t msg, int32_t id, intptr_t a, intptr_t b, void*)
    {
        s_delivered.emplace_back(msg, id, a, b);
    }
    static int Count(int32_t msg, int32_t id)
    {
        int count = 0;
        for (auto const& d : s_delivered)
            count += std::get<0>(d) == msg && std::get<1>(d) == id;
        return count;
    }

    static inline std::vector<Delivered> s_delivered;

    GuiJoin m_join;
    ScratchFolder m_runtime;
    HostGlobals m_globals;
};

// A control that paints its rectangle and records what reaches it.
class Probe : public CControlBase {
public:
    Probe(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags = 0)
    {
        Create(id, x, y, w, h, flags);
        SetMouseAreaXYWH(x, y, w, h);
    }
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override
    {
        CControlBase::GuiMsgHandler(msg, a, b, c, p);
        if (msg == 0) {
            auto const* event = reinterpret_cast<KeyboardEvent const*>(c);
            keys.push_back(event->special ? event->key : XKEY_NONE);
            return consumeKeys ? 0 : 1;
        }
        if (msg == 8 && a >= 0)
            mouse.emplace_back(a, b);
        if (msg == 17 && c == 1)
            ++focused;
        return msg == 8 && m_mouseArea.IsPntInRect(int32_t(a), int32_t(b)) ? 0 : 1;
    }
    void OnGuiCommandMsg(std::string command, std::list<std::string> const&) override { commands.push_back(command); }
    void Notify(int32_t msg) { CControlBase::Notify(msg); }

    std::vector<SpecialKey> keys;
    std::vector<std::pair<intptr_t, intptr_t>> mouse;
    std::vector<std::string> commands;
    int focused { 0 };
    bool consumeKeys { false };
};
