/*
 * Copies text between strings and SDL's clipboard, and leaves SDL alone while its video part is
 * off.
 */
#include "platform/window/clipboard.h"

#include <SDL2/SDL.h>

namespace platform {

std::string GetClipboardText()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return {};
    char* text = SDL_GetClipboardText();
    if (!text)
        return {};
    std::string copy(text);
    // SDL allocated this text, so SDL must free it.
    SDL_free(text);
    return copy;
}

bool SetClipboardText(std::string const& utf8)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

} // namespace platform
