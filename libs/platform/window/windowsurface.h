#pragma once

#include "platform/window/region.h"
#include "platform/window/window.h"

#include <cstdint>

// The drawing side of a window: its pixel surface, the update region that
// says what must be shown, the paint message, and the window's style and
// placement on the screen. Main thread only.
namespace platform {

// Messages of the screen's state, with the values other programs use.
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
inline constexpr uint32_t WM_PALETTECHANGED = 0x0311;
// Commands of WM_SYSCOMMAND (wParam & 0xFFF0).
inline constexpr uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr uint32_t SC_KEYMENU = 0xF100;

// The window's pixels, 32 bits per pixel (0x00RRGGBB), rows of `pitch` bytes.
// Valid until the window's size changes or the window goes.
struct SurfaceView {
    uint8_t* pixels { nullptr };
    int32_t pitch { 0 };
    int width { 0 };
    int height { 0 };
    int bytesPerPixel { 0 };
};

// The window's surface, fetched again after a size change; false for a stale
// window or when the display has none.
bool GetWindowSurface(WindowHandle window, SurfaceView& view);

// Adds (left, top, right, bottom), right and bottom outside, to the window's
// update region, or takes it out.
void InvalidateRect(WindowHandle window, int left, int top, int right, int bottom);
void ValidateRect(WindowHandle window, int left, int top, int right, int bottom);
// The whole window.
void InvalidateWindow(WindowHandle window);
[[nodiscard]] bool HasUpdateRegion(WindowHandle window);

// Sends WM_PAINT at once when the update region is not empty.
void UpdateWindow(WindowHandle window);
// Inside WM_PAINT: the update region's rectangles, valid until EndPaint.
RegionBox const* BeginPaint(WindowHandle window, int& count);
// Shows the update region's rectangles (cut to the surface) and empties it.
void EndPaint(WindowHandle window);

// Window styles kept with the window: a caption gives it a border; maximize,
// minimize and restore follow the style when it is set.
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_MAXIMIZE = 0x01000000;
inline constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
void SetWindowStyle(WindowHandle window, uint32_t style);
[[nodiscard]] uint32_t GetWindowStyle(WindowHandle window);

// Places the window's client area at (x, y) with that size; a new place
// sends the window WM_MOVE.
void MoveWindow(WindowHandle window, int x, int y, int width, int height);
void GetClientSize(WindowHandle window, int& width, int& height);
// Where the window's client area lies on the screen; 0, 0 for a stale one.
void GetWindowPosition(WindowHandle window, int& x, int& y);
// Maximized windows fill the screen.
void MaximizeWindow(WindowHandle window);
[[nodiscard]] bool IsMaximized(WindowHandle window);

// The desktop's size; a test may set it (0, 0 returns to the display's).
void GetScreenSize(int& width, int& height);
void SetScreenSizeForTesting(int width, int height);
// The desktop's size and bits per pixel (as stored: 32 for 24-bit colour in
// four bytes); a size set for testing comes with 32 bits. false, with zeros,
// when there is no display.
bool GetScreenMode(int& width, int& height, int& bitsPerPixel);

// Full screen: an 800 x 600 mode owned by the window when the display offers
// one, else the desktop's size. false when neither can be set.
bool SetFullScreen(WindowHandle window, bool on);

// Drops the window's update region and style (the window is going).
void ForgetWindowDrawing(WindowHandle window);

} // namespace platform
