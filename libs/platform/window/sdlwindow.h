#pragma once

#include "platform/window/window.h"

struct SDL_Window;

// For the parts of this layer that draw into or present a window: the
// display's own window behind a handle, null for a stale one. Valid until
// the window is destroyed.
namespace platform {

[[nodiscard]] SDL_Window* SdlWindowOf(WindowHandle window);

// Keeps the display open while a window layer object needs it: the first
// holder opens it, the last one closes it (dropping its pending events).
// False when it cannot be opened.
[[nodiscard]] bool AcquireDisplay();
void ReleaseDisplay();

// Frees the display's cursor objects before the display closes.
void FreeDisplayCursors();

} // namespace platform
