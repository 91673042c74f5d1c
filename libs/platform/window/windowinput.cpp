#include "platform/window/windowinput.h"

#include "platform/window/sdlwindow.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace platform::windowinput {

namespace {

    SDL_Keycode KeycodeOf(uint32_t vk)
    {
        if (vk >= 'A' && vk <= 'Z')
            return SDLK_a + static_cast<SDL_Keycode>(vk - 'A');
        if (vk >= '0' && vk <= '9')
            return SDLK_0 + static_cast<SDL_Keycode>(vk - '0');
        if (vk >= VK_F1 && vk <= VK_F12)
            return SDLK_F1 + static_cast<SDL_Keycode>(vk - VK_F1);
        switch (vk) {
        case VK_BACK:
            return SDLK_BACKSPACE;
        case VK_TAB:
            return SDLK_TAB;
        case VK_RETURN:
            return SDLK_RETURN;
        case VK_SHIFT:
        case VK_LSHIFT:
            return SDLK_LSHIFT;
        case VK_CONTROL:
        case VK_LCONTROL:
            return SDLK_LCTRL;
        case VK_MENU:
            return SDLK_LALT;
        case VK_ESCAPE:
            return SDLK_ESCAPE;
        case VK_SPACE:
            return SDLK_SPACE;
        case VK_PRIOR:
            return SDLK_PAGEUP;
        case VK_NEXT:
            return SDLK_PAGEDOWN;
        case VK_END:
            return SDLK_END;
        case VK_HOME:
            return SDLK_HOME;
        case VK_LEFT:
            return SDLK_LEFT;
        case VK_UP:
            return SDLK_UP;
        case VK_RIGHT:
            return SDLK_RIGHT;
        case VK_DOWN:
            return SDLK_DOWN;
        case VK_INSERT:
            return SDLK_INSERT;
        case VK_DELETE:
            return SDLK_DELETE;
        default:
            return SDLK_UNKNOWN;
        }
    }

    uint32_t IdOf(WindowHandle window)
    {
        SDL_Window* sdl = SdlWindowOf(window);
        return sdl ? SDL_GetWindowID(sdl) : 0;
    }

    bool Push(SDL_Event& event)
    {
        event.common.timestamp = SDL_GetTicks();
        return SDL_PushEvent(&event) == 1;
    }

} // namespace

bool PushKey(WindowHandle window, uint32_t virtualKey, bool down, bool repeat, uint32_t modifiers)
{
    SDL_Keycode const key = KeycodeOf(virtualKey);
    if (key == SDLK_UNKNOWN)
        return false;
    SDL_Event event {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = IdOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    uint16_t mod = KMOD_NONE;
    if (modifiers & kLeftShift)
        mod |= KMOD_LSHIFT;
    if (modifiers & kLeftControl)
        mod |= KMOD_LCTRL;
    if (modifiers & kLeftAlt)
        mod |= KMOD_LALT;
    event.key.keysym.mod = mod;
    return Push(event);
}

bool PushText(WindowHandle window, std::string const& utf8)
{
    SDL_Event event {};
    if (utf8.size() >= sizeof(event.text.text))
        return false;
    event.type = SDL_TEXTINPUT;
    event.text.windowID = IdOf(window);
    std::memcpy(event.text.text, utf8.data(), utf8.size());
    return Push(event);
}

bool PushMouseMotion(WindowHandle window, int x, int y)
{
    SDL_Event event {};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = IdOf(window);
    event.motion.x = x;
    event.motion.y = y;
    return Push(event);
}

bool PushMouseButton(WindowHandle window, int button, bool down, int x, int y)
{
    SDL_Event event {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = IdOf(window);
    event.button.button = static_cast<uint8_t>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    return Push(event);
}

bool PushMouseWheel(WindowHandle window, int notches)
{
    SDL_Event event {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = IdOf(window);
    event.wheel.y = notches;
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return Push(event);
}

bool PushWindowEvent(WindowHandle window, WindowEvent kind, int data1, int data2)
{
    SDL_Event event {};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = IdOf(window);
    event.window.data1 = data1;
    event.window.data2 = data2;
    switch (kind) {
    case WindowEvent::Close:
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case WindowEvent::Enter:
        event.window.event = SDL_WINDOWEVENT_ENTER;
        break;
    case WindowEvent::Leave:
        event.window.event = SDL_WINDOWEVENT_LEAVE;
        break;
    case WindowEvent::FocusGained:
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    case WindowEvent::FocusLost:
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        break;
    case WindowEvent::Exposed:
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        break;
    case WindowEvent::Minimized:
        event.window.event = SDL_WINDOWEVENT_MINIMIZED;
        break;
    case WindowEvent::Restored:
        event.window.event = SDL_WINDOWEVENT_RESTORED;
        break;
    case WindowEvent::SizeChanged:
        event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        break;
    }
    return Push(event);
}

bool PushQuit()
{
    SDL_Event event {};
    event.type = SDL_QUIT;
    return Push(event);
}

} // namespace platform::windowinput
