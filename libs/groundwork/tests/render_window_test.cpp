/*
 * Runs the client window on SDL's dummy video driver and checks what Render does with it: the size
 * chosen at start-up, the dirty region that decides whether a draw pass runs and what it may
 * touch, the copy from back buffer to window surface, and the window's states and messages.
 * Drawing goes through small CMsgSys handlers that Flip calls in the draw pass, while a
 * coordinator subscriber counts posted messages. Each test calls InitClientGUI itself, after the
 * fixture has joined the frame; TearDown closes everything again.
 */
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/msgsys.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/window/window.h"
#include "platform/window/windowsurface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>

namespace {

class Sniffer : public msgcoord::Subscriber {
public:
    Sniffer() { msgcoord::Coordinator::Instance().AddSniffer(this); }
    ~Sniffer() override { msgcoord::Coordinator::Instance().RemoveSubscriber(this); }
    void HandleMessage(msgcoord::Message const& message) override { ++m_counts[message.Name()]; }
    int Count(std::string const& name)
    {
        // Posted messages wait in a queue, so it is delivered first; otherwise the count would
        // miss the latest ones. A name not seen so far counts as 0.
        msgcoord::Coordinator::Instance().ProcessQueue();
        return m_counts[name];
    }
    std::map<std::string, int> m_counts;
};

// A drawer in the draw pass: fills its rectangle and counts the passes.
class Drawer : public CMsgSys {
public:
    Drawer() { RegisterMsg(this, 2, 100); }
    int32_t MsgHandler(uint32_t, int32_t, int32_t) override
    {
        ++m_passes;
        Render::Instance().FillRect(10, 10, 20, 20, Rgba(200, 100, 50, 255));
        return 0;
    }
    int m_passes { 0 };
};

// Runs its drawing in the draw pass.
class PassDrawer : public CMsgSys {
public:
    // The callable runs later, from inside Flip, so whatever it captures by reference has to live
    // as long as this object.
    explicit PassDrawer(std::function<void()> draw)
        : m_draw(std::move(draw))
    {
        RegisterMsg(this, 2, 100);
    }
    int32_t MsgHandler(uint32_t, int32_t, int32_t) override
    {
        m_draw();
        return 0;
    }

private:
    std::function<void()> m_draw;
};

class RenderWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        // Window and coordinator messages left by an earlier test are cleared out, so that they
        // cannot reach this one's handlers or counts.
        platform::ClearMessageQueue();
        msgcoord::Coordinator::Instance().ProcessQueue();
        SetApplicationName("RenderTest");
        Render::JoinFrame();
    }
    void TearDown() override
    {
        // Closes the GUI while the frame is still joined, the reverse of the order in which they
        // were set up. The screen size is put back last, so that one set by a test does not carry
        // over to the next.
        xExit();
        Render::LeaveFrame();
        platform::SetScreenSizeForTesting(0, 0);
    }
    platform::WindowHandle Window() const { return static_cast<platform::WindowHandle>(sglb->mainWindow); }

    ScratchFolder m_runtime;
    HostGlobals m_globals;
    Render& render = Render::Instance();
};

TEST_F(RenderWindow, InitFallsBackToWhatTheScreenHolds)
{
    // The dummy display's desktop is 1024 x 768.
    ASSERT_TRUE(InitClientGUI(1280, 1024));
    // 1280 x 1024 does not fit the desktop, so the start-up settles for this smaller size instead
    // of failing.
    EXPECT_EQ(render.GetWidthOld(), 800);
    EXPECT_EQ(render.GetHeightOld(), 664);
    EXPECT_NE(glb->screenBase, nullptr);
    EXPECT_EQ(Bitmap::GetColorDepth(), 32);
    xExit();

    platform::SetScreenSizeForTesting(800, 600);
    ASSERT_TRUE(InitClientGUI(1024, 768));
    EXPECT_EQ(render.GetWidthOld(), 800);
    EXPECT_EQ(render.GetHeightOld(), 600);
    xExit();

    platform::SetScreenSizeForTesting(640, 480);
    // Here the request does not fit either, but no fallback is found and the start-up reports
    // failure.
    EXPECT_FALSE(InitClientGUI(800, 600));
}

TEST_F(RenderWindow, FlipCopiesTheDirtyRectanglesToTheSurface)
{
    ASSERT_TRUE(InitClientGUI(640, 480));
    Drawer drawer;
    render.Flip();
    EXPECT_EQ(drawer.m_passes, 1); // Init left the whole screen dirty
    EXPECT_FALSE(render.IsInvalidated());
    render.Flip();
    EXPECT_EQ(drawer.m_passes, 1); // nothing dirty: no draw pass

    // The area encloses the drawer's rectangle, which spans 10 to 29 both ways, so the whole fill
    // reaches the surface.
    render.InvalidateArea(0, 0, 64, 48);
    render.Flip();
    EXPECT_EQ(drawer.m_passes, 2);
    platform::SurfaceView surface;
    ASSERT_TRUE(platform::GetWindowSurface(Window(), surface));
    POINT const offset = render.GetScreenOffset();
    for (int y = 0; y < 48; ++y) {
        // The back buffer sits in the surface at an offset. The pitch counts bytes, so the row is
        // found before the cast; the column offset counts pixels and is added after it.
        auto const* row = reinterpret_cast<uint32_t const*>(surface.pixels + size_t(y + offset.y) * size_t(surface.pitch)) + offset.x;
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(row[x] & 0xFFFFFF, render.GetBackBuffer()[y * 640 + x].ToWord() & 0xFFFFFF) << x << "," << y;
    }
    auto const* pixel = reinterpret_cast<uint32_t const*>(surface.pixels + size_t(15 + offset.y) * size_t(surface.pitch)) + offset.x + 15;
    // The drawer's colour as a word: 200, 100 and 50 are C8, 64 and 32 in hex. The top byte is
    // masked off here and above, as only the colour is compared.
    EXPECT_EQ(*pixel & 0xFFFFFF, 0xC86432u);

    // With flipping off the pass runs, but the window keeps its pixels and
    // the dirty region grows.
    render.EnableFlipScreen(false);
    render.InvalidateArea(100, 100, 10, 10);
    render.Flip();
    EXPECT_EQ(drawer.m_passes, 3);
    EXPECT_TRUE(render.IsInvalidated());
    render.EnableFlipScreen(true);
    // The region kept while flipping was off is still pending, so this call presents it and leaves
    // nothing dirty.
    render.Flip();
    EXPECT_FALSE(render.IsInvalidated());
}

TEST_F(RenderWindow, FillsAndFramesKeepToTheDirtyAreaInTheDrawPassOnly)
{
    ASSERT_TRUE(InitClientGUI(640, 480));
    // Uses up the full-screen dirty region left by the start-up; otherwise the small area below
    // would not be the only one that limits drawing.
    render.Flip();
    auto count = [&](Rgba colour, int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += render.GetBackBuffer()[y * 640 + x] == colour;
        return n;
    };
    Rgba const red(255, 0, 0, 255);
    Rgba const blue(0, 0, 255, 255);
    Rgba const white(255, 255, 255, 255);
    // A window redrawn for a small dirty area (a caret) fills its background
    // and blits its texts there only: a fill past the dirty area wiped, in the
    // back buffer, texts that the screen still showed.
    for (int y = 0; y < 10; ++y)
        std::fill_n(render.GetBackBuffer() + y * 640, 10, red);
    {
        PassDrawer drawer([&] {
            render.FillRect(0, 0, 64, 48, blue);
            // A border of 22 covers columns and rows 0 to 21. The dirty square spans 20 to 23, so
            // only its lower right 2 x 2 pixels lie inside the border: 4 stay blue and 16 - 4 = 12
            // turn white.
            render.FrameRect(0, 0, 64, 48, white, 22);
        });
        render.InvalidateArea(20, 20, 4, 4);
        render.Flip();
    }
    // The red block lies under the fill but outside the dirty square, so it has to survive
    // untouched.
    EXPECT_EQ(count(red, 0, 0, 10, 10), 100);
    EXPECT_EQ(count(blue, 0, 0, 64, 48), 4);
    EXPECT_EQ(count(white, 0, 0, 64, 48), 12) << "the top and left edges where they cross the dirty area";

    // Outside the pass a host's fill and frame land whole, with nothing dirty.
    ASSERT_FALSE(render.IsInvalidated());
    render.FillRect(100, 100, 10, 10, blue);
    render.FrameRect(200, 200, 10, 10, white, 2);
    EXPECT_EQ(count(blue, 100, 100, 10, 10), 100);
    // The whole square has 100 pixels and a border of 2 leaves 6 x 6 inside, so 100 - 36 = 64 are
    // white.
    EXPECT_EQ(count(white, 200, 200, 10, 10), 64);
    EXPECT_EQ(count(white, 202, 202, 6, 6), 0);
}

TEST_F(RenderWindow, ScreenStatesAndMessages)
{
    ASSERT_TRUE(InitClientGUI(640, 480));
    Sniffer sniffer;
    EXPECT_TRUE(render.FullScreen(true));
    EXPECT_TRUE(render.IsFullScreen());
    EXPECT_EQ(sniffer.Count("ScreenState.FullScreen"), 1);
    EXPECT_TRUE(render.FullScreen(true)); // already: nothing posted
    // Counts add up over the sniffer's life, so an unchanged 1 shows that the second call posted
    // nothing.
    EXPECT_EQ(sniffer.Count("ScreenState.FullScreen"), 1);
    EXPECT_TRUE(render.FullScreen(false));
    EXPECT_EQ(sniffer.Count("ScreenState.NormalScreen"), 1);
    EXPECT_FALSE(render.IsFullScreen());

    EXPECT_TRUE(render.SetScreenWindowProperties(true, true, false));
    // The maximize bit is masked out, so the comparison holds whether or not the window is
    // maximized.
    EXPECT_EQ(platform::GetWindowStyle(Window()) & ~platform::WS_MAXIMIZE, 0x02CB0000u | 0x00800000u);
    EXPECT_TRUE(render.SetScreenWindowProperties(false, false, false));
    EXPECT_EQ(platform::GetWindowStyle(Window()) & ~platform::WS_MAXIMIZE, 0x020A0000u);

    // The palette messages have nothing to do; other windows get no reply.
    EXPECT_EQ(render.WinMsgHandler(Window(), platform::WM_QUERYNEWPALETTE, 0, 0), 0);
    EXPECT_EQ(render.WinMsgHandler(nullptr, platform::WM_PAINT, 0, 0), 0);
    // The first parameter of WM_ACTIVATEAPP tells whether the application gains (non-zero) or
    // loses (0) activation.
    render.WinMsgHandler(Window(), platform::WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(render.IsApplicationActive());
    render.WinMsgHandler(Window(), platform::WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(render.IsApplicationActive());
    EXPECT_NE(render.GetWindowDC(), nullptr);
}

} // namespace
