/*
 * Delivers a message to the first of three places that takes it: the test recorder, SDL's message
 * box, or standard error. CanShowMessageBox decides about the box from the environment and SDL's
 * state, without starting SDL.
 */
#include "platform/window/messagebox.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

    // Null means that no test is listening.
    MessageBoxRecorder s_recorder = nullptr;

} // namespace

bool CanShowMessageBox()
{
    // Set for runs nobody watches (tests, CI): a box there would wait for ever.
    if (char const* quiet = std::getenv("PLATFORM_NONINTERACTIVE"); quiet && std::strcmp(quiet, "1") == 0)
        return false;
    // Once video runs, SDL names the driver it really uses; before that, only the requested one is
    // known.
    char const* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    char const* x11 = std::getenv("DISPLAY");
    char const* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

void ShowMessageBox(std::string const& caption, std::string const& text, MessageBoxIcon icon)
{
    if (s_recorder) {
        s_recorder(caption, text, icon);
        return;
    }
    if (CanShowMessageBox()) {
        Uint32 const flags = icon == MessageBoxIcon::Error ? SDL_MESSAGEBOX_ERROR
            : icon == MessageBoxIcon::Warning              ? SDL_MESSAGEBOX_WARNING
                                                           : SDL_MESSAGEBOX_INFORMATION;
        // When SDL fails to show the box, the text still goes to standard error.
        if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0)
            return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void SetMessageBoxRecorderForTesting(MessageBoxRecorder recorder) { s_recorder = recorder; }

} // namespace platform
