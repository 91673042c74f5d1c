#include "platform/window/windowsurface.h"

#include "platform/window/sdlwindow.h"

#include <SDL.h>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace platform {

namespace {

struct DrawingState {
    Region update;
    uint32_t style { 0 };
    std::vector<SDL_Rect> present;
};

struct Screen {
    std::map<WindowHandle, std::unique_ptr<DrawingState>> windows;
    int testWidth { 0 };
    int testHeight { 0 };
};

Screen& TheScreen()
{
    static Screen screen;
    return screen;
}

DrawingState* StateOf(WindowHandle window, bool create)
{
    if (!window || !SdlWindowOf(window))
        return nullptr;
    auto& windows = TheScreen().windows;
    auto it = windows.find(window);
    if (it != windows.end())
        return it->second.get();
    if (!create)
        return nullptr;
    return windows.emplace(window, std::make_unique<DrawingState>()).first->second.get();
}

int32_t Extent(int from, int to)
{
    return int32_t(std::clamp<int64_t>(int64_t(to) - from, 0, INT32_MAX));
}

} // namespace

bool GetWindowSurface(WindowHandle window, SurfaceView& view)
{
    SDL_Window* sdl = SdlWindowOf(window);
    SDL_Surface* surface = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
    if (!surface || !surface->pixels)
        return false;
    view.pixels = static_cast<uint8_t*>(surface->pixels);
    view.pitch = surface->pitch;
    view.width = surface->w;
    view.height = surface->h;
    view.bytesPerPixel = surface->format->BytesPerPixel;
    return true;
}

void InvalidateRect(WindowHandle window, int left, int top, int right, int bottom)
{
    if (DrawingState* state = StateOf(window, true))
        state->update.UnionRect(left, top, Extent(left, right), Extent(top, bottom));
}

void ValidateRect(WindowHandle window, int left, int top, int right, int bottom)
{
    if (DrawingState* state = StateOf(window, false))
        state->update.SubtractRect(left, top, Extent(left, right), Extent(top, bottom));
}

void InvalidateWindow(WindowHandle window)
{
    int width = 0, height = 0;
    GetClientSize(window, width, height);
    InvalidateRect(window, 0, 0, width, height);
}

bool HasUpdateRegion(WindowHandle window)
{
    DrawingState* state = StateOf(window, false);
    return state && !state->update.IsEmpty();
}

void UpdateWindow(WindowHandle window)
{
    if (HasUpdateRegion(window))
        SendMessage(window, WM_PAINT, 0, 0);
}

RegionBox const* BeginPaint(WindowHandle window, int& count)
{
    count = 0;
    DrawingState* state = StateOf(window, false);
    return state ? state->update.Boxes(count) : nullptr;
}

void EndPaint(WindowHandle window)
{
    DrawingState* state = StateOf(window, false);
    if (!state)
        return;
    SurfaceView view;
    if (GetWindowSurface(window, view)) {
        // Only what lies on the surface can be shown; the rest is dropped.
        state->update.IntersectRect(0, 0, view.width, view.height);
        int count = 0;
        RegionBox const* boxes = state->update.Boxes(count);
        state->present.clear();
        for (int i = 0; i < count; ++i)
            state->present.push_back({ boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1 });
        if (!state->present.empty())
            SDL_UpdateWindowSurfaceRects(SdlWindowOf(window), state->present.data(), int(state->present.size()));
    }
    state->update.SetEmpty();
}

void SetWindowStyle(WindowHandle window, uint32_t style)
{
    DrawingState* state = StateOf(window, true);
    if (!state)
        return;
    state->style = style;
    SDL_Window* sdl = SdlWindowOf(window);
    SDL_SetWindowBordered(sdl, (style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
}

uint32_t GetWindowStyle(WindowHandle window)
{
    DrawingState* state = StateOf(window, false);
    uint32_t style = state ? state->style : 0;
    if (SDL_Window* sdl = SdlWindowOf(window)) {
        style &= ~WS_MAXIMIZE;
        if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MAXIMIZED)
            style |= WS_MAXIMIZE;
    }
    return style;
}

void MoveWindow(WindowHandle window, int x, int y, int width, int height)
{
    if (SDL_Window* sdl = SdlWindowOf(window)) {
        int oldX = 0;
        int oldY = 0;
        SDL_GetWindowPosition(sdl, &oldX, &oldY);
        SDL_SetWindowSize(sdl, std::max(width, 1), std::max(height, 1));
        SDL_SetWindowPosition(sdl, x, y);
        // The display reports no move that the program made itself; those
        // that follow the window learn it from here, at once, as from a move
        // the display reports.
        if (oldX != x || oldY != y)
            SendMessage(window, WM_MOVE, 0, MakePointParam(x, y));
    }
}

void GetClientSize(WindowHandle window, int& width, int& height)
{
    width = height = 0;
    if (SDL_Window* sdl = SdlWindowOf(window))
        SDL_GetWindowSize(sdl, &width, &height);
}

void GetWindowPosition(WindowHandle window, int& x, int& y)
{
    x = y = 0;
    if (SDL_Window* sdl = SdlWindowOf(window))
        SDL_GetWindowPosition(sdl, &x, &y);
}

void MaximizeWindow(WindowHandle window)
{
    if (SDL_Window* sdl = SdlWindowOf(window))
        SDL_MaximizeWindow(sdl);
}

bool IsMaximized(WindowHandle window)
{
    SDL_Window* sdl = SdlWindowOf(window);
    return sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MAXIMIZED) != 0;
}

void GetScreenSize(int& width, int& height)
{
    Screen const& screen = TheScreen();
    if (screen.testWidth > 0 && screen.testHeight > 0) {
        width = screen.testWidth;
        height = screen.testHeight;
        return;
    }
    width = height = 0;
    bool const opened = AcquireDisplay();
    SDL_DisplayMode mode;
    if (opened && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    }
    if (opened)
        ReleaseDisplay();
}

bool GetScreenMode(int& width, int& height, int& bitsPerPixel)
{
    Screen const& screen = TheScreen();
    if (screen.testWidth > 0 && screen.testHeight > 0) {
        width = screen.testWidth;
        height = screen.testHeight;
        bitsPerPixel = 32;
        return true;
    }
    width = height = bitsPerPixel = 0;
    bool const opened = AcquireDisplay();
    SDL_DisplayMode mode;
    bool const found = opened && SDL_GetDesktopDisplayMode(0, &mode) == 0;
    if (found) {
        width = mode.w;
        height = mode.h;
        bitsPerPixel = SDL_BYTESPERPIXEL(mode.format) * 8;
    }
    if (opened)
        ReleaseDisplay();
    return found;
}

void SetScreenSizeForTesting(int width, int height)
{
    TheScreen().testWidth = width;
    TheScreen().testHeight = height;
}

bool SetFullScreen(WindowHandle window, bool on)
{
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl)
        return false;
    if (!on)
        return SDL_SetWindowFullscreen(sdl, 0) == 0;
    SDL_DisplayMode const wanted { 0, 800, 600, 0, nullptr };
    SDL_DisplayMode closest;
    int const display = std::max(SDL_GetWindowDisplayIndex(sdl), 0);
    if (SDL_GetClosestDisplayMode(display, &wanted, &closest) && closest.w == 800 && closest.h == 600
        && SDL_SetWindowDisplayMode(sdl, &closest) == 0 && SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) == 0)
        return true;
    return SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

void ForgetWindowDrawing(WindowHandle window)
{
    TheScreen().windows.erase(window);
}

} // namespace platform
