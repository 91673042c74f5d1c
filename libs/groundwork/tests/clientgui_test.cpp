/*
 * Drives the client GUI's frame loop from start to exit on SDL's dummy video driver. Tests push
 * synthetic keys, mouse moves and window events, or post window messages, and then call xHandler,
 * which handles them frame by frame. Results are read from the keyboard and mouse objects, from
 * counted coordinator messages, or from a trace of letters left by hooks and stub classes. The
 * fixture sets up the globals, window and queues before each of its tests and tears the GUI down
 * again, since much of this state is shared by the whole process.
 */
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/frame/timer.h"
#include "groundwork/gui/cursor.h"
#include "groundwork/gui/cursormanager.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/winmsg.h"
#include "groundwork/gui/winmsgregistry.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/process/configreload.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/fonts.h"
#include "platform/window/window.h"
#include "platform/window/windowinput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace input = platform::windowinput;

namespace {

// Counts the coordinator's messages by name.
class Counter : public msgcoord::Subscriber {
public:
    // Registered for as long as the object lives; the destructor has to take it out again, or the
    // coordinator would keep a pointer to a dead local.
    Counter() { msgcoord::Coordinator::Instance().AddSniffer(this); }
    ~Counter() override { msgcoord::Coordinator::Instance().RemoveSubscriber(this); }
    void HandleMessage(msgcoord::Message const& message) override { ++m_counts[message.Name()]; }
    int Count(std::string const& name)
    {
        // Messages may still wait in the queue, so it is worked off before the count is read. A
        // name that never came counts as 0.
        msgcoord::Coordinator::Instance().ProcessQueue();
        return m_counts[name];
    }

    std::map<std::string, int> m_counts;
};

// One letter per step, in the order they happen: i for GUI input, v for the cursor's Invalidate, f
// for the flip, t for the timer, d for a dispatched message, m for music.
std::string s_steps;

// A cursor that tells what the mouse does with it.
class TracingCursor : public Cursor {
public:
    void Draw(int, int) override { }
    void Invalidate(int, int) override { s_steps.push_back('v'); }
    // A running balance instead of a flag, so that a doubled or missing call shows as a wrong
    // number.
    void Activate() override { ++m_active; }
    void Deactivate() override { --m_active; }
    void OnSetCursor() override { }
    int m_active { 0 };
};

// Registers itself for one window message and counts how often the frame delivers it.
class Dispatched : public CWinMsg {
public:
    explicit Dispatched(uint32_t message) { RegisterWinMsg(this, message); }
    int32_t WinMsgHandler(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) override
    {
        s_steps.push_back('d');
        ++m_count;
        return 0;
    }
    int m_count { 0 };
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        // Both queues outlive a test, so whatever an earlier one left must go before the new
        // window exists.
        platform::ClearMessageQueue();
        msgcoord::Coordinator::Instance().ProcessQueue();
        s_steps.clear();
        // The name also becomes the window class name, which the tests look up as "FrameTest".
        SetApplicationName("FrameTest");
        ASSERT_TRUE(InitClientGUI(800, 600));
        m_window = static_cast<platform::WindowHandle>(sglb->mainWindow);
    }
    void TearDown() override
    {
        // Some tests have called xExit themselves by now, so a second call must do no harm. It
        // runs before the fixture's members are destroyed, while the globals still exist.
        xExit();
        FrameHookTable() = FrameHooks();
    }

    // Runs frames until the window's messages are all handled.
    void Frames(int count = 2)
    {
        // xHandler returns 0 unless a quit message ended the frame, so this also checks that
        // nothing asked to quit.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(xHandler(), 0);
    }

    std::vector<KeyboardEvent> Events()
    {
        std::vector<KeyboardEvent> events;
        KeyboardEvent event;
        // Takes the events out of the keyboard's queue; a second call would return just those that
        // came later.
        while (glb->keyboard->GetNextEvent(event))
            events.push_back(event);
        return events;
    }

    ScratchFolder m_runtime;
    HostGlobals m_globals;
    platform::WindowHandle m_window { nullptr };
};

} // namespace

TEST_F(FrameTest, InitMakesTheGuiAndExitLeavesNothing)
{
    EXPECT_NE(glb->mouse, nullptr);
    EXPECT_NE(glb->keyboard, nullptr);
    EXPECT_TRUE(platform::IsWindow(m_window));
    EXPECT_TRUE(platform::IsWindowVisible(m_window));
    EXPECT_TRUE(platform::IsWindowClassRegistered("FrameTest"));
    EXPECT_NE(sglb->mainWindowClassAtom, 0);
    EXPECT_GT(sglb->winMsgRegistrations->Count(), 0u);
    // Everything checked above must be undone by this one call: the objects, the window, its class
    // and the registrations.
    xExit();
    EXPECT_EQ(glb->mouse, nullptr);
    EXPECT_EQ(glb->keyboard, nullptr);
    EXPECT_FALSE(platform::IsWindow(m_window));
    EXPECT_EQ(sglb->mainWindow, nullptr);
    EXPECT_FALSE(platform::IsWindowClassRegistered("FrameTest"));
    EXPECT_EQ(sglb->winMsgRegistrations, nullptr);
    // A program may start its GUI again: the standard cursors come back.
    ASSERT_TRUE(InitClientGUI(800, 600));
    EXPECT_TRUE(glb->mouse->IsArrow());
}

// A host program only starts the GUI: the renderer, its screen base and the
// font caches' clean-up come with the frame.
TEST_F(FrameTest, TheGuiComesWithItsRendererAndEmptiesTheFontCachesAtExit)
{
    EXPECT_NE(glb->screenBase, nullptr);
    EXPECT_NE(Render::Instance().GetBackBuffer(), nullptr);
    EXPECT_EQ(Render::Instance().GetActiveWidth(), 800);
    std::string const font = platform::FindSystemFont("DejaVuSans.ttf");
    ASSERT_FALSE(font.empty()) << "DejaVuSans.ttf is a build dependency";
    // Fills the cache first, as the empty result after xExit would otherwise prove nothing.
    ASSERT_FALSE(TrueTypeFontCache::Load("Frame", font, 12).IsEmpty());
    xExit();
    EXPECT_EQ(glb->screenBase, nullptr);
    EXPECT_EQ(Render::Instance().GetBackBuffer(), nullptr);
    EXPECT_TRUE(TrueTypeFontCache::Find("Frame").IsEmpty());
}

TEST_F(FrameTest, AFailedStartLogsItsReasonAsIs)
{
    ox::log::CaptureSink sink;
    // SetUp has already registered the class under the same name, so this second start has to
    // fail.
    EXPECT_FALSE(InitClientGUI(800, 600)) << "the class exists already";
    EXPECT_EQ(
        sink.Lines(), (std::vector<std::string> { "gui.frame: RegisterClass failed. Reason: Class already exists." }));
}

// A plain TEST without the fixture, so no HostGlobals is alive and both ways to start must fail,
// each with its own log line.
TEST(FrameWithoutGlobals, NoGlobalsIsOutOfMemory)
{
    ox::log::CaptureSink sink;
    EXPECT_FALSE(InitClientGUI(800, 600));
    EXPECT_EQ(xInit(0, nullptr, false), 0);
    EXPECT_EQ(sink.Lines(), (std::vector<std::string> { "gui.frame: Out of memory", "gui.frame: Out of memory" }));
    // There is no TearDown here to reset the hook table for the tests that follow.
    FrameHookTable() = FrameHooks();
}

// One frame handles at most 20 messages: 25 posted ones take two frames, 20 and then 5. A quit
// message ends the frame at once, and what was posted after it waits for the next frame.
TEST_F(FrameTest, TwentyMessagesPerFrameAndQuitEndsTheFrameAtOnce)
{
    Dispatched receiver(platform::WM_USER);
    for (int i = 0; i < 25; ++i)
        platform::PostMessage(m_window, platform::WM_USER, 0, 0);
    EXPECT_EQ(xHandler(), 0);
    EXPECT_EQ(receiver.m_count, 20);
    EXPECT_EQ(xHandler(), 0);
    EXPECT_EQ(receiver.m_count, 25);

    for (int i = 0; i < 10; ++i) {
        if (i == 5)
            platform::PostQuitMessage(7);
        platform::PostMessage(m_window, platform::WM_USER, 0, 0);
    }
    // The quit code 7 comes back after the five messages posted before it: 25 + 5 = 30. The
    // following frame returns 0 and handles the other five, so the code is reported once.
    EXPECT_EQ(xHandler(), 7);
    EXPECT_EQ(receiver.m_count, 30);
    EXPECT_EQ(xHandler(), 0);
    EXPECT_EQ(receiver.m_count, 35);
}

TEST_F(FrameTest, FrameStepsRunInTheirOrder)
{
    auto cursor = std::make_unique<TracingCursor>();
    CursorManager::CursorResource resource { std::move(cursor) };
    CursorManager::Instance().AddCursorResource("trace", resource);
    glb->mouse->SetCursor("trace");
    FrameHooks& hooks = FrameHookTable();
    // The hooks stand in for the GUI, the renderer and the music, and ignore the pointers they
    // get.
    hooks.guiInput = [](CWinCtrl*) { s_steps.push_back('i'); };
    hooks.renderFlip = [] { s_steps.push_back('f'); };
    hooks.musicTicker = [](CMilesMusic*) { s_steps.push_back('m'); };
    // Gives both pointers a non-null address so that their hooks get called. It is not a real
    // object, so nothing may dereference it.
    int placeholder = 0;
    glb->windowManager = reinterpret_cast<CWinCtrl*>(&placeholder);
    sglb->music = reinterpret_cast<CMilesMusic*>(&placeholder);
    struct Ticker : CTimer {
        void TimerHandler(uint32_t, uint32_t, bool) override { s_steps.push_back('t'); }
    } ticker;
    ticker.AddTimer(1, true, true);
    Dispatched receiver(platform::WM_USER);
    EXPECT_EQ(xHandler(), 0); // the timer becomes active
    // Longer than the timer's interval of 1, so that it is due in the next frame. The trace is
    // cleared afterwards to drop the letters of the frame that made it active.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s_steps.clear();
    platform::PostMessage(m_window, platform::WM_USER, 0, 0);
    EXPECT_EQ(xHandler(), 0);
    // Input comes first, then the cursor and the flip, then the timer, the window message and the
    // music.
    EXPECT_EQ(s_steps, "ivftdm");
    // Reset before TearDown, so that xExit doesn't take the address of a local int for a window
    // manager or a music object.
    glb->windowManager = nullptr;
    sglb->music = nullptr;
}

// A close request doesn't destroy the window. It brings the window back from its minimised state
// and posts one UserWantToQuit message.
TEST_F(FrameTest, ClosingTheMinimisedWindowRestoresItAndAsksToQuitOnce)
{
    Counter counter;
    platform::MinimizeWindow(m_window);
    input::PushWindowEvent(m_window, input::WindowEvent::Close);
    Frames();
    EXPECT_TRUE(platform::IsWindow(m_window));
    EXPECT_FALSE(platform::IsMinimized(m_window));
    EXPECT_EQ(counter.Count("UserWantToQuit"), 1);
}

// A special key gives a press and a release without text, while typed text arrives as a press of
// its own. Space gives both kinds. The E key itself leaves no event, just the text that came with
// it, and a character of four UTF-8 bytes stays a single event.
TEST_F(FrameTest, SpecialKeysAndCharacters)
{
    Counter counter;
    input::PushKey(m_window, input::VK_RETURN, true);
    input::PushKey(m_window, input::VK_RETURN, false);
    input::PushKey(m_window, input::VK_SPACE, true);
    input::PushText(m_window, " ");
    input::PushKey(m_window, input::VK_SPACE, false);
    input::PushKey(m_window, 'E', true);
    input::PushText(m_window, "\xC3\xA9");
    input::PushKey(m_window, 'E', false);
    input::PushText(m_window, "\xF0\x9F\x98\x80");
    Frames();
    struct Expected {
        KeyboardEvent::State state;
        bool special;
        std::string text;
        SpecialKey key;
    };
    std::vector<Expected> const expected {
        { KeyboardEvent::Pressed, true, "", XKEY_ENTER },
        { KeyboardEvent::Released, true, "", XKEY_ENTER },
        { KeyboardEvent::Pressed, true, "", XKEY_SPACE },
        { KeyboardEvent::Pressed, false, " ", XKEY_NONE },
        { KeyboardEvent::Released, true, "", XKEY_SPACE },
        { KeyboardEvent::Pressed, false, "\xC3\xA9", XKEY_NONE },
        { KeyboardEvent::Pressed, false, "\xF0\x9F\x98\x80", XKEY_NONE },
    };
    auto const events = Events();
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].state, expected[i].state) << i;
        EXPECT_EQ(events[i].special, expected[i].special) << i;
        EXPECT_EQ(events[i].text, expected[i].text) << i;
        EXPECT_EQ(events[i].key, expected[i].key) << i;
    }
    // One for each key pushed down: Enter, space and E. Releases and text add nothing.
    EXPECT_EQ(counter.Count("Keyboard.ActivityEvent"), 3);
}

TEST_F(FrameTest, EachAutoRepeatIsOnePressAndOneActivity)
{
    Counter counter;
    input::PushKey(m_window, input::VK_LEFT, true);
    input::PushKey(m_window, input::VK_LEFT, true, true);
    input::PushKey(m_window, input::VK_LEFT, true, true);
    Frames();
    auto const events = Events();
    ASSERT_EQ(events.size(), 3u);
    for (auto const& event : events)
        EXPECT_EQ(event.state, KeyboardEvent::Pressed);
    EXPECT_EQ(counter.Count("Keyboard.ActivityEvent"), 3);
    // No release was pushed, so the key still counts as held after its repeats.
    EXPECT_TRUE(glb->keyboard->IsSpecialKeyPressed(XKEY_LEFT));
}

// A press of F1 is reported by one call; auto-repeats while the key stays down don't renew it.
// After a release, the next press counts again.
TEST_F(FrameTest, ConfigurationReloadsOncePerPressOfF1)
{
    EXPECT_FALSE(ShouldReloadConfig());
    // The press gets a frame of its own, without asking for the answer. The first question in the
    // loop therefore still finds it, and the later ones see nothing but repeats.
    input::PushKey(m_window, input::VK_F1, true);
    Frames(1);
    std::vector<bool> answers;
    for (int frame = 0; frame < 4; ++frame) {
        input::PushKey(m_window, input::VK_F1, true, true);
        Frames(1);
        answers.push_back(ShouldReloadConfig());
    }
    EXPECT_EQ(answers, (std::vector<bool> { true, false, false, false }));
    input::PushKey(m_window, input::VK_F1, false);
    Frames(1);
    EXPECT_FALSE(ShouldReloadConfig());
    input::PushKey(m_window, input::VK_F1, true);
    Frames(1);
    EXPECT_TRUE(ShouldReloadConfig());
}

TEST_F(FrameTest, WheelPositionAndCapture)
{
    Frames(); // the renderer centres the screen in the new window first
    Counter counter;
    // Set twice to show that the offset replaces the old one instead of adding up. It is
    // subtracted from the position: -10 - 5 = -15 and 20 - 5 = 15.
    glb->mouse->SetMouseAdd(5, 5);
    glb->mouse->SetMouseAdd(5, 5);
    for (int i = 0; i < 3; ++i)
        input::PushMouseWheel(m_window, 1);
    input::PushMouseMotion(m_window, -10, 20);
    input::PushMouseButton(m_window, 1, true, -10, 20);
    Frames();
    int32_t x = 0;
    int32_t y = 0;
    int8_t buttons = 0;
    int32_t wheel = 0;
    glb->mouse->GetState(&x, &y, &buttons, &wheel);
    EXPECT_EQ(wheel, 3);
    EXPECT_EQ(x, -15);
    EXPECT_EQ(y, 15);
    EXPECT_EQ(buttons, 0) << "a press where no poll has shown the pointer yet waits one poll";
    // The pointer lies left of the window at x = -10. The capture taken on the press lasts until
    // the button is released.
    EXPECT_EQ(platform::GetCapture(), m_window);
    // Null is passed for the values that aren't wanted.
    glb->mouse->GetState(nullptr, nullptr, &buttons, &wheel);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(wheel, 0) << "handed out once";
    input::PushMouseButton(m_window, 1, false, -10, 20);
    Frames();
    EXPECT_EQ(platform::GetCapture(), nullptr);
    EXPECT_EQ(counter.Count("Mouse.ActivityEvent"), 5) << "three notches and two button changes; moves post nothing";
}

TEST_F(FrameTest, LeavingDeactivatesTheCursorAndComingBackActivatesIt)
{
    auto owned = std::make_unique<TracingCursor>();
    TracingCursor* cursor = owned.get();
    CursorManager::CursorResource resource { std::move(owned) };
    CursorManager::Instance().AddCursorResource("trace", resource);
    glb->mouse->SetCursor("trace");
    // SetCursor may itself have activated the cursor, so the later checks are relative to this
    // value.
    int const activated = cursor->m_active;
    input::PushMouseMotion(m_window, 10, 10);
    Frames();
    EXPECT_TRUE(glb->mouse->InsideClientArea());
    EXPECT_EQ(cursor->m_active, activated + 1);
    input::PushWindowEvent(m_window, input::WindowEvent::Leave);
    Frames();
    EXPECT_FALSE(glb->mouse->InsideClientArea());
    EXPECT_EQ(cursor->m_active, activated);
    // The pointer enters and leaves within the same batch of frames, so activation and
    // deactivation must cancel out.
    input::PushMouseMotion(m_window, 12, 10);
    input::PushWindowEvent(m_window, input::WindowEvent::Leave);
    Frames();
    EXPECT_EQ(cursor->m_active, activated) << "the next leave was asked for again";
}

TEST_F(FrameTest, SimulationIgnoresTheRealMouseAndPlaysOneQueuedEventPerFrame)
{
    // Queues a simulated mouse message with its coordinates as text, optionally marked as coming
    // from outside.
    auto post = [](char const* name, std::string const& x, std::string const& y, bool outside = false) {
        msgcoord::Message message(name);
        message.AddArgument(x);
        message.AddArgument(y);
        if (outside)
            message.SetOrigin(msgcoord::Message::Origin::Outside);
        msgcoord::Coordinator::Instance().SendAsync(message);
    };
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Mouse.ActivateSimulationMode"));
    // Of the four button messages just the last two may take effect: "1x" is not a number, and the
    // next one carries the outside mark.
    post("Mouse.LeftBtnDown", "1x", "20");
    post("Mouse.LeftBtnDown", "30", "40", true);
    post("Mouse.LeftBtnDown", "10", "20");
    post("Mouse.LeftBtnUp", "11", "21");
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_TRUE(glb->mouse->InSimulationMode());
    // Real input during the simulation, which must not reach the mouse's state.
    input::PushMouseButton(m_window, 3, true, 100, 100);
    Frames();
    std::vector<std::tuple<int32_t, int32_t, int8_t>> played;
    // Two events are expected but three rounds are allowed, so that a wrongly accepted one would
    // show up as an extra entry.
    for (int frame = 0; frame < 3; ++frame) {
        if (!glb->mouse->IsDirty())
            break;
        int32_t x = 0;
        int32_t y = 0;
        int8_t buttons = 0;
        glb->mouse->GetState(&x, &y, &buttons, nullptr);
        played.emplace_back(x, y, buttons);
        // Marks the current state as consumed, so that the next queued event can be played;
        // IsDirty then tells whether there was one.
        glb->mouse->Clean();
    }
    EXPECT_EQ(played, (std::vector<std::tuple<int32_t, int32_t, int8_t>> { { 10, 20, 1 }, { 11, 21, 0 } }))
        << "the real right click, the marked and the non-numeric ones change nothing";
}
