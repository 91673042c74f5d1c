/*
 * Tests the keyboard and the mouse without a window, on the global objects that HostGlobals
 * provides. Key messages go straight into the keyboard's message handler, and the results are read
 * from its queue, its key states and a listener that writes down its calls. The mouse is checked
 * through the cursor that the platform reports as current.
 */
#include "groundwork/gui/cursormanager.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/windowscursor.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/window/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the keyboard window messages directly, as the main window does.
class KeyboardUnderTest : public CKeyboard {
public:
    void Key(uint32_t vk, bool down)
    {
        WinMsgHandler(nullptr, down ? platform::WM_KEYDOWN : platform::WM_KEYUP, vk, 0);
    }
};

// Turns each call into one line of text, so that order, content and the handled mark can be
// compared in one go: "down::20:h" is a press with empty text and key 20 that was handled.
class Listener : public IKeyboardEventListener {
public:
    void OnKeyDown(std::string const& text, SpecialKey const& key, bool handled) override
    {
        m_calls.push_back("down:" + text + ":" + std::to_string(key) + (handled ? ":h" : ""));
    }
    void OnKeyUp(std::string const& text, SpecialKey const& key, bool handled) override
    {
        m_calls.push_back("up:" + text + ":" + std::to_string(key) + (handled ? ":h" : ""));
    }
    std::vector<std::string> m_calls;
};

} // namespace

TEST(KeyboardBase, QueueStatesAndListeners)
{
    HostGlobals globals;
    KeyboardUnderTest keyboard;
    // Filled with recognisable values, to show that a failed GetNextEvent leaves the caller's
    // event as it was.
    KeyboardEvent untouched(KeyboardEvent::Released, true, "x", XKEY_TAB);
    EXPECT_FALSE(keyboard.GetNextEvent(untouched));
    EXPECT_EQ(untouched.text, "x");
    EXPECT_EQ(untouched.key, XKEY_TAB);

    EXPECT_FALSE(keyboard.IsSpecialKeyPressed(XKEY_F5));
    // 116 is the virtual key code of F5, while XKEY_F5 is the GUI's own number, 20. The keyboard
    // has to translate between them.
    keyboard.Key(116, true);
    EXPECT_TRUE(keyboard.IsSpecialKeyPressed(XKEY_F5));
    keyboard.Key(116, false);
    EXPECT_FALSE(keyboard.IsSpecialKeyPressed(XKEY_F5));
    keyboard.Key('Q', true);
    // The two events are the press and release of F5. Asking for a key's state takes nothing from
    // the queue, and Q adds nothing to it.
    EXPECT_EQ(keyboard.QueuedEvents(), 2u) << "ordinary keys give no key event";

    Listener listener;
    Listener other;
    keyboard.RegisterEventListener(&listener);
    // Registering twice must not double the calls, and removing a listener that was never
    // registered must do no harm.
    keyboard.RegisterEventListener(&listener);
    keyboard.UnregisterEventListener(&other);
    keyboard.NotifyEventListeners(KeyboardEvent(KeyboardEvent::Pressed, true, "", XKEY_F5), true);
    keyboard.NotifyEventListeners(KeyboardEvent(KeyboardEvent::Released, false, "a", XKEY_NONE), false);
    // A default event is neither a press nor a release, so it reaches no listener and the list
    // below has two entries.
    keyboard.NotifyEventListeners(KeyboardEvent(), false);
    EXPECT_EQ(listener.m_calls, (std::vector<std::string> { "down::20:h", "up:a:0" }));
    keyboard.ClearEventQueue();
    EXPECT_EQ(keyboard.QueuedEvents(), 0u);
}

TEST(MouseBase, StartsCentredAndHidingKeepsTheSystemCursorHidden)
{
    HostGlobals globals;
    CMouse mouse;
    int32_t x = 0, y = 0;
    // Starts at -1 so that a 0 afterwards was really written. The last argument shows that a value
    // not wanted may be passed as null.
    int8_t buttons = -1;
    mouse.GetState(&x, &y, &buttons, nullptr);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    EXPECT_EQ(buttons, 0);
    EXPECT_TRUE(mouse.IsArrow());

    auto const* hand = dynamic_cast<WindowsCursor*>(CursorManager::Instance().GetCursor("hand"));
    ASSERT_NE(hand, nullptr) << "the standard cursors exist from the start";
    EXPECT_EQ(platform::KindOf(hand->Handle()), platform::SystemCursor::Hand);

    // Tells the mouse that the pointer is over the client area, so that the cursor chosen next
    // becomes the platform's current one.
    mouse.OnSetCursor(true);
    mouse.SetCursor("hand");
    EXPECT_EQ(platform::GetCursor(), hand->Handle());
    mouse.SetCursor("no such cursor");
    EXPECT_FALSE(mouse.IsArrow()) << "an unknown name keeps the current cursor";
    mouse.Hide();
    EXPECT_EQ(platform::GetCursor(), nullptr);
    // True means that the mouse has dealt with the request itself, here by keeping the cursor
    // hidden.
    EXPECT_TRUE(mouse.OnSetCursor(true));
    EXPECT_EQ(platform::GetCursor(), nullptr) << "hidden over the client area";
    EXPECT_FALSE(mouse.OnSetCursor(false)) << "outside, the system sets its own";
    mouse.Show();
    mouse.OnSetCursor(true);
    EXPECT_EQ(platform::GetCursor(), hand->Handle());
}
