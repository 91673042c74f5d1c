/*
 * Drives the window layer through SDL's dummy video driver and checks which messages reach a
 * window procedure. The fixture registers one class with Record as its procedure and opens a
 * window for each test. Tests push input or post messages, then Drain pumps and dispatches them
 * until nothing is left, and Record appends each to s_seen for comparison. Record is a plain
 * function, so its log and reply are file-wide variables that SetUp resets. Windows must be
 * destroyed before their class can be unregistered, and TearDown keeps that order.
 */
#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "platform/window/windowinput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

using namespace platform;
namespace input = platform::windowinput;

namespace {

// What Record has logged since the last clear, in order of arrival.
std::vector<WindowMessage> s_seen;
// The answer Record gives to every message, so that a test can tell a call that reached the
// procedure from one that did not.
intptr_t s_reply = 0;

intptr_t Record(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    // CreateWindow and DestroyWindow call the procedure directly for these two, outside the queue,
    // so they are left out of what the tests count.
    if (number != WM_CREATE && number != WM_DESTROY)
        s_seen.push_back(WindowMessage { window, number, wParam, lParam });
    return s_reply;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        s_seen.clear();
        s_reply = 0;
        // The queue outlives a test. Destroying a window drops only its own messages, so one
        // without a window, such as WM_QUIT, would reach the next test.
        ClearMessageQueue();
        ASSERT_NE(RegisterWindowClass("WindowTest", &Record), 0);
        m_window = CreateWindow("WindowTest", "", 0, 0, 1, 1);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override
    {
        // DestroyWindow refuses null, so a test that made no second window or has already cleared
        // m_window needs no special case.
        DestroyWindow(m_window);
        DestroyWindow(m_second);
        // Succeeds only when no window of the class is left, so a window that a test forgot shows
        // up here.
        EXPECT_TRUE(UnregisterWindowClass("WindowTest"));
    }

    // Runs the pump dry and returns what reached the procedures.
    std::vector<WindowMessage> Drain()
    {
        // Starts from an empty log, so anything sent directly before this call does not count.
        // PeekMessage asks SDL for more whenever the queue is empty, so the loop ends only when
        // both have run out.
        s_seen.clear();
        WindowMessage message;
        while (PeekMessage(message))
            DispatchMessage(message);
        return s_seen;
    }

    std::vector<uint32_t> Numbers()
    {
        std::vector<uint32_t> numbers;
        for (auto const& message : Drain())
            numbers.push_back(message.number);
        return numbers;
    }

    WindowHandle m_window { nullptr };
    WindowHandle m_second { nullptr };
};

} // namespace

TEST_F(WindowTest, ClassesAreUniqueAndOutliveNoWindow)
{
    // Registration answers 0 for a name already taken and for an empty one.
    EXPECT_EQ(RegisterWindowClass("WindowTest", &Record), 0);
    EXPECT_EQ(RegisterWindowClass("", &Record), 0);
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 1, 1), nullptr);
    EXPECT_FALSE(UnregisterWindowClass("WindowTest")) << "a class with a window stays";
    EXPECT_EQ(GetWindowClassName(m_window), "WindowTest");
    EXPECT_EQ(FindOwnWindow("WindowTest"), m_window);
}

TEST_F(WindowTest, PostedMessagesArriveInOrderAndDestroyDropsThem)
{
    m_second = CreateWindow("WindowTest", "second", 0, 0, 1, 1);
    // The posts alternate between two windows. Destroying the second must remove only the middle
    // one and leave WM_USER and WM_USER + 2 in their order.
    ASSERT_TRUE(PostMessage(m_window, WM_USER, 1, -1));
    ASSERT_TRUE(PostMessage(m_second, WM_USER + 1, 2, -2));
    ASSERT_TRUE(PostMessage(m_window, WM_USER + 2, 3, -3));
    DestroyWindow(m_second);
    EXPECT_FALSE(PostMessage(m_second, WM_USER, 0, 0)) << "stale handle";
    m_second = nullptr;
    auto const seen = Drain();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].number, WM_USER);
    EXPECT_EQ(seen[0].lParam, -1);
    EXPECT_EQ(seen[1].number, WM_USER + 2);
}

TEST_F(WindowTest, QuitComesInQueueOrderWithItsCode)
{
    // The quit is an ordinary queue entry, so the message posted before it comes out first. It
    // belongs to no window.
    PostMessage(m_window, WM_USER, 0, 0);
    PostQuitMessage(7);
    WindowMessage message;
    ASSERT_TRUE(PeekMessage(message));
    EXPECT_EQ(message.number, WM_USER);
    ASSERT_TRUE(PeekMessage(message));
    EXPECT_EQ(message.number, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(message.window, nullptr);
    EXPECT_FALSE(PeekMessage(message));
}

TEST_F(WindowTest, SendCallsTheProcedureAtOnceAndDefaultNeverDestroys)
{
    // A reply of 42 proves that the procedure ran. With a null window nothing is called and the
    // answer is 0, not 42.
    s_reply = 42;
    EXPECT_EQ(SendMessage(m_window, WM_USER + 1, 0, 0), 42);
    EXPECT_EQ(SendMessage(nullptr, WM_USER + 1, 0, 0), 0);
    // The default procedure leaves WM_CLOSE without effect, so a program that wants to close must
    // destroy its window itself.
    EXPECT_EQ(DefaultWindowProcedure(m_window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(m_window));
}

TEST_F(WindowTest, KeysBecomeKeyMessagesAndTextOneCharacterPerCodePoint)
{
    ASSERT_TRUE(input::PushKey(m_window, input::VK_RETURN, true));
    ASSERT_TRUE(input::PushKey(m_window, input::VK_RETURN, true, true));
    ASSERT_TRUE(input::PushKey(m_window, input::VK_RETURN, false));
    ASSERT_TRUE(input::PushKey(m_window, 'E', true));
    // Three code points in one, two and four bytes. 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9, and
    // the last four bytes give 0x1F600. With the four key messages that makes seven.
    ASSERT_TRUE(input::PushText(m_window, "e\xC3\xA9\xF0\x9F\x98\x80"));
    auto const seen = Drain();
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].number, WM_KEYDOWN);
    EXPECT_EQ(seen[0].wParam, 13u);
    EXPECT_EQ(seen[0].lParam & (1 << 30), 0) << "first press";
    EXPECT_NE(seen[1].lParam & (1 << 30), 0) << "auto-repeat";
    EXPECT_EQ(seen[2].number, WM_KEYUP);
    EXPECT_EQ(seen[3].wParam, static_cast<uintptr_t>('E'));
    EXPECT_EQ(seen[4].number, WM_CHAR);
    EXPECT_EQ(seen[4].wParam, static_cast<uintptr_t>('e'));
    EXPECT_EQ(seen[5].wParam, 0xE9u);
    EXPECT_EQ(seen[6].wParam, 0x1F600u);
}

TEST_F(WindowTest, ControlLettersTypeControlCharactersAndModifiersAreTracked)
{
    // Four messages come from three keys: V with Control held adds a WM_CHAR after its key-down,
    // and 'v' - 'a' + 1 is 22. Shift is no letter and adds none.
    input::PushKey(m_window, input::VK_LCONTROL, true, false, input::kLeftControl);
    input::PushKey(m_window, 'V', true, false, input::kLeftControl);
    input::PushKey(m_window, input::VK_LSHIFT, true, false, input::kLeftControl | input::kLeftShift);
    auto const seen = Drain();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].number, WM_KEYDOWN);
    EXPECT_EQ(seen[2].number, WM_CHAR);
    EXPECT_EQ(seen[2].wParam, 22u) << "paste";
    EXPECT_TRUE(IsControlDown());
    EXPECT_TRUE(IsLeftShiftDown());
    input::PushKey(m_window, input::VK_LSHIFT, false);
    input::PushKey(m_window, input::VK_LCONTROL, false);
    // The layer's modifier flags change when an event is translated, not when it is pushed, so the
    // releases have to be drained before the checks.
    Drain();
    EXPECT_FALSE(IsControlDown());
    EXPECT_FALSE(IsLeftShiftDown());
}

TEST_F(WindowTest, MouseInputCarriesSignedPositionsAndWheelNotches)
{
    // One motion gives two messages, WM_SETCURSOR and then WM_MOUSEMOVE, so four inputs make five
    // messages.
    input::PushMouseMotion(m_window, -5, 700);
    input::PushMouseButton(m_window, 1, true, 10, 20);
    input::PushMouseButton(m_window, 3, false, 10, 20);
    input::PushMouseWheel(m_window, -2);
    auto const seen = Drain();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].number, WM_SETCURSOR);
    EXPECT_EQ(seen[0].lParam & 0xFFFF, static_cast<intptr_t>(HTCLIENT));
    EXPECT_EQ(seen[1].number, WM_MOUSEMOVE);
    EXPECT_EQ(PointParamX(seen[1].lParam), -5);
    EXPECT_EQ(PointParamY(seen[1].lParam), 700);
    EXPECT_EQ(seen[2].number, WM_LBUTTONDOWN);
    EXPECT_EQ(seen[2].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(seen[3].number, WM_RBUTTONUP);
    EXPECT_EQ(seen[4].number, WM_MOUSEWHEEL);
    // Two notches down are -2 * 120 = -240. The value sits in the upper 16 bits and must be read
    // back as a signed number.
    EXPECT_EQ(static_cast<int16_t>(seen[4].wParam >> 16), -240);
}

TEST_F(WindowTest, WindowEventsMapToTheirMessages)
{
    input::PushWindowEvent(m_window, input::WindowEvent::Exposed);
    input::PushWindowEvent(m_window, input::WindowEvent::Leave);
    EXPECT_EQ(Numbers(), (std::vector<uint32_t> { WM_PAINT })) << "a leave is reported only when asked for";
    // One request covers one leave, so only the first of the two below is delivered. PushQuit
    // arrives as the second WM_CLOSE, since the layer turns a quit into a close of the oldest
    // window.
    TrackMouseLeave(m_window);
    input::PushWindowEvent(m_window, input::WindowEvent::Close);
    input::PushQuit();
    input::PushWindowEvent(m_window, input::WindowEvent::Leave);
    input::PushWindowEvent(m_window, input::WindowEvent::Leave);
    EXPECT_EQ(Numbers(), (std::vector<uint32_t> { WM_CLOSE, WM_CLOSE, WM_MOUSELEAVE })) << "one leave per request";
    input::PushWindowEvent(m_window, input::WindowEvent::SizeChanged, 640, 480);
    auto const seen = Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, WM_SIZE);
    EXPECT_EQ(seen[0].lParam, 640 | (480 << 16));
}

TEST_F(WindowTest, ActivationFollowsTheProgramNotItsWindows)
{
    m_second = CreateWindow("WindowTest", "", 0, 0, 1, 1);
    // All four events must be waiting together. The first loss is ignored because the layer finds
    // the second window's gain behind it; draining in between would turn that loss into a
    // deactivation.
    input::PushWindowEvent(m_window, input::WindowEvent::FocusGained);
    input::PushWindowEvent(m_window, input::WindowEvent::FocusLost);
    input::PushWindowEvent(m_second, input::WindowEvent::FocusGained);
    input::PushWindowEvent(m_second, input::WindowEvent::FocusLost);
    auto const seen = Drain();
    ASSERT_EQ(seen.size(), 4u) << "one activation and one deactivation, each to both windows";
    EXPECT_EQ(seen[0].number, WM_ACTIVATEAPP);
    EXPECT_EQ(seen[0].wParam, 1u);
    EXPECT_EQ(seen[1].window, m_second);
    EXPECT_EQ(seen[2].wParam, 0u);
}

TEST_F(WindowTest, ManyEventsArriveAllAndInOrder)
{
    // More than one batch of what the display reported.
    for (int i = 0; i < 70; ++i)
        input::PushMouseMotion(m_window, i, 0);
    // Events are taken 32 at a time, so 70 need three batches. Each motion also brings a
    // WM_SETCURSOR, which the loop below skips.
    std::vector<int> expected(70);
    std::iota(expected.begin(), expected.end(), 0);
    std::vector<int> xs;
    for (auto const& message : Drain())
        if (message.number == WM_MOUSEMOVE)
            xs.push_back(PointParamX(message.lParam));
    EXPECT_EQ(xs, expected);
}

TEST_F(WindowTest, MinimiseRestoreAndCaptureAreKeptOnEveryDriver)
{
    ShowWindow(m_window, SW_SHOWDEFAULT);
    EXPECT_TRUE(IsWindowVisible(m_window));
    MinimizeWindow(m_window);
    // The dummy driver reports no minimised state, so this answer comes from the flag the layer
    // keeps in its own record.
    EXPECT_TRUE(IsMinimized(m_window));
    ShowWindow(m_window, SW_RESTORE);
    EXPECT_FALSE(IsMinimized(m_window));
    SetCapture(m_window);
    EXPECT_EQ(GetCapture(), m_window);
    DestroyWindow(m_window);
    EXPECT_EQ(GetCapture(), nullptr) << "a destroyed window holds no capture";
    m_window = nullptr;
}

TEST_F(WindowTest, CursorsAreSharedAndNullHides)
{
    // Handles point into one fixed table, so loading a kind twice gives the same address.
    CursorHandle const hand = LoadSystemCursor(SystemCursor::Hand);
    EXPECT_EQ(hand, LoadSystemCursor(SystemCursor::Hand));
    EXPECT_EQ(KindOf(hand), SystemCursor::Hand);
    SetCursor(hand);
    EXPECT_EQ(GetCursor(), hand);
    // Null is a choice of its own and is remembered like any other.
    SetCursor(nullptr);
    EXPECT_EQ(GetCursor(), nullptr);
}
