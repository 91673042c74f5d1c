#pragma once

#include <cstdint>

// The program's one main window and the frame around which every program
// runs its single-threaded loop: InitClientGUI once, xHandler until it
// returns nonzero, then xExit. Waiting loops in the libraries call xHandler
// too, so the screen and the sockets stay alive while they wait.

// Creates the mouse, the keyboard (and the screen base when the renderer is
// linked), registers the window class named after the application, creates
// the borderless main window and binds the renderer to it with the back
// buffer's size. True on success.
bool InitClientGUI(int width, int height);
// The older start: the GUI objects, and with `createWindow` a shown window
// titled with the application name but no renderer. 0 on failure.
int32_t xInit(int argc, char* const* argv, bool createWindow);
// One frame: window-manager input, cursor invalidation, the draw pass, the
// object timers, up to 20 window messages, the keyboard, the music, the
// object pools and the pacing sleep. 0 normally; the exit code at once when
// the quit message arrives.
int32_t xHandler();
// Takes the GUI down: afterwards no window, class, GUI object or
// window-message registration remains.
void xExit();
// Replaces the main window by a new one of the same class.
void ShowScreenWindow();
// Brings the main window to the front, restoring it when minimised.
void xShowSystemWindow();
