#pragma once

#include <cstdint>
#include <string>

// Native windows of the program and their message queue, in the shape the GUI
// layer expects: a window belongs to a class with a window procedure, input
// arrives as numbered messages, and the frame loop peeks and dispatches them.
// Everything here belongs to the thread that runs the frame loop.
namespace platform {

struct WindowRecord;
// Opaque; valid from CreateWindow until DestroyWindow. IsWindow tells a stale one.
using WindowHandle = WindowRecord*;

// Window procedure: the reply of the window to one message.
using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam);

struct WindowMessage {
    WindowHandle window { nullptr };
    uint32_t number { 0 };
    uintptr_t wParam { 0 };
    intptr_t lParam { 0 };
};

// Message numbers, with the values the GUI code and other programs use.
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_INPUTLANGCHANGEREQUEST = 0x0050;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
inline constexpr uint32_t WM_USER = 0x0400;

// Hit-test code of WM_SETCURSOR's low word: the pointer is over the client area.
inline constexpr uint32_t HTCLIENT = 1;
// wParam of WM_SIZE.
inline constexpr uint32_t SIZE_RESTORED = 0;
inline constexpr uint32_t SIZE_MINIMIZED = 1;
inline constexpr uint32_t SIZE_MAXIMIZED = 2;
// Button and modifier bits in wParam of the mouse messages.
inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;
// One notch of the wheel in WM_MOUSEWHEEL's high word.
inline constexpr int WHEEL_DELTA = 120;

// Commands of ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// Packs and unpacks the position of the mouse messages: signed 16-bit x in
// the low word and y in the high word.
constexpr intptr_t MakePointParam(int x, int y)
{
    return static_cast<intptr_t>(
        static_cast<uint32_t>(static_cast<uint16_t>(x)) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr int16_t PointParamX(intptr_t lParam) { return static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF)); }
constexpr int16_t PointParamY(intptr_t lParam)
{
    return static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xFFFF));
}

// Classes. A class name is registered once; the result is its atom (never 0),
// or 0 when the name is empty, taken, or the procedure is null.
[[nodiscard]] uint16_t RegisterWindowClass(std::string const& name, WindowProcedure procedure);
// False when the class does not exist or still has windows.
bool UnregisterWindowClass(std::string const& name);
bool UnregisterWindowClass(uint16_t atom);
[[nodiscard]] bool IsWindowClassRegistered(std::string const& name);

// Creates a hidden, borderless window of a registered class; null when the
// class is unknown or the display cannot be opened. The window procedure
// receives WM_CREATE before this returns.
[[nodiscard]] WindowHandle CreateWindow(
    std::string const& className, std::string const& title, int x, int y, int width, int height);
// Sends WM_DESTROY, then drops the window and its queued messages. False for
// a handle that is not a live window.
bool DestroyWindow(WindowHandle window);
[[nodiscard]] bool IsWindow(WindowHandle window);

// SW_HIDE, SW_SHOW, SW_SHOWNORMAL, SW_SHOWDEFAULT, SW_MINIMIZE,
// SW_SHOWMINIMIZED, SW_MAXIMIZE and SW_RESTORE.
void ShowWindow(WindowHandle window, int command);
[[nodiscard]] bool IsWindowVisible(WindowHandle window);
[[nodiscard]] bool IsMinimized(WindowHandle window);
void RestoreWindow(WindowHandle window);
void MinimizeWindow(WindowHandle window);
// Raises the window above the others and gives it the input focus.
void BringWindowToFront(WindowHandle window);

void SetWindowTitle(WindowHandle window, std::string const& title);
[[nodiscard]] std::string GetWindowTitle(WindowHandle window);
[[nodiscard]] std::string GetWindowClassName(WindowHandle window);
// The number by which other programs know the window: the X11 window on an
// X display, else the display layer's own window number; 0 for a stale one.
[[nodiscard]] uint32_t NativeWindowId(WindowHandle window);
// The first live window of a class (creation order), or null.
[[nodiscard]] WindowHandle FindOwnWindow(std::string const& className);

// Mouse capture: the window keeps receiving mouse input while a button is held.
void SetCapture(WindowHandle window);
void ReleaseCapture();
[[nodiscard]] WindowHandle GetCapture();
// Asks for one WM_MOUSELEAVE when the pointer next leaves the window.
void TrackMouseLeave(WindowHandle window);

// Queues a message (for a null window: a message of the thread, which
// DispatchMessage hands to nobody). False for a stale window.
bool PostMessage(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam);
// Queues WM_QUIT with the exit code as wParam.
void PostQuitMessage(int32_t exitCode);
// Takes the oldest queued message, first translating what the display
// reported since the last call; false when there is none.
[[nodiscard]] bool PeekMessage(WindowMessage& message);
// Hands the message to its window's procedure; 0 for a null or stale window.
intptr_t DispatchMessage(WindowMessage const& message);
// Calls the window's procedure at once; 0 for a stale window.
intptr_t SendMessage(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam);
// What a window does with a message nobody handled: nothing. Returns 0; it
// never destroys the window, not even on WM_CLOSE.
intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam);
// Drops every queued message, the quit message included.
void ClearMessageQueue();

// Modifier keys as the translated key messages left them.
[[nodiscard]] bool IsLeftShiftDown();
[[nodiscard]] bool IsControlDown();

} // namespace platform
