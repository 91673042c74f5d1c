#pragma once

#include "platform/window/window.h"

#include <cstdint>
#include <string>

// Puts real display events into the display's own event queue, as a user at
// the keyboard and mouse would, so that tests (and benchmarks) run the whole
// translation path without a screen.
namespace platform::windowinput {

// Virtual-key codes of the key messages this layer translates to.
inline constexpr uint32_t VK_BACK = 8;
inline constexpr uint32_t VK_TAB = 9;
inline constexpr uint32_t VK_RETURN = 13;
inline constexpr uint32_t VK_SHIFT = 16;
inline constexpr uint32_t VK_CONTROL = 17;
inline constexpr uint32_t VK_MENU = 18;
inline constexpr uint32_t VK_ESCAPE = 27;
inline constexpr uint32_t VK_SPACE = 32;
inline constexpr uint32_t VK_PRIOR = 33;
inline constexpr uint32_t VK_NEXT = 34;
inline constexpr uint32_t VK_END = 35;
inline constexpr uint32_t VK_HOME = 36;
inline constexpr uint32_t VK_LEFT = 37;
inline constexpr uint32_t VK_UP = 38;
inline constexpr uint32_t VK_RIGHT = 39;
inline constexpr uint32_t VK_DOWN = 40;
inline constexpr uint32_t VK_INSERT = 45;
inline constexpr uint32_t VK_DELETE = 46;
inline constexpr uint32_t VK_F1 = 112;
inline constexpr uint32_t VK_F5 = 116;
inline constexpr uint32_t VK_F12 = 123;
inline constexpr uint32_t VK_LSHIFT = 160;
inline constexpr uint32_t VK_LCONTROL = 162;

enum Modifier : uint32_t { kNoModifier = 0, kLeftShift = 1, kLeftControl = 2, kLeftAlt = 4 };

// A key by its virtual-key code ('A'..'Z' and '0'..'9' for letters and
// digits); false when the code has no key here or the queue refuses it.
bool PushKey(
    WindowHandle window, uint32_t virtualKey, bool down, bool repeat = false, uint32_t modifiers = kNoModifier);
// Text typed, as UTF-8 (at most 31 bytes per event).
bool PushText(WindowHandle window, std::string const& utf8);
bool PushMouseMotion(WindowHandle window, int x, int y);
// Button 1 left, 2 middle, 3 right.
bool PushMouseButton(WindowHandle window, int button, bool down, int x, int y);
// Positive notches turn the wheel away from the user.
bool PushMouseWheel(WindowHandle window, int notches);

enum class WindowEvent { Close, Enter, Leave, FocusGained, FocusLost, Exposed, Minimized, Restored, SizeChanged };
bool PushWindowEvent(WindowHandle window, WindowEvent event, int data1 = 0, int data2 = 0);
// The display's request to end the program.
bool PushQuit();

} // namespace platform::windowinput
