#pragma once

#include <cstdint>

// Windows of other programs of the same user (and of this one), found by
// title first and, when no window has that title, by class name (the
// program's application name). Each waits at most 5 s for the other
// program, so a hung program never hangs the caller.

// 1 when such a window exists.
int xFindWindow(char const* name);
// Brings it to the front (restoring it when minimised); 1 when found.
int xSetForegroundWindow(char const* name);
// Minimises it; 1 when found.
int xSetWindowMiniMized(char const* name);
// Has its window procedure handle the message and waits for the reply,
// stored in `reply` when given. Only closing (WM_CLOSE) and program-defined
// messages (WM_USER to 0xBFFF) are accepted from other programs: 1 when the
// window was found and took the message, 0 otherwise.
int xSendMessageToApplication(
    char const* name, uint32_t message, int32_t wParam, int32_t lParam, intptr_t* reply = nullptr);
