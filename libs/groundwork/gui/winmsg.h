#pragma once

#include "platform/window/window.h"

#include <cstdint>

// An object that wants window messages of the main window. Its destructor
// removes every registration it holds, so a destroyed object is never called.
class CWinMsg {
public:
    CWinMsg() = default;
    CWinMsg(CWinMsg const&) = default;
    CWinMsg& operator=(CWinMsg const&) = default;
    virtual ~CWinMsg();

    // The reply to one message; 0 means not handled.
    virtual int32_t WinMsgHandler(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
};

// Registers `object` for `message`; the pair is kept once. 1 when registered
// or already registered, 0 for a null object or without globals. A
// registration made while a message is being handed out takes part from the
// next message on.
int32_t RegisterWinMsg(CWinMsg* object, uint32_t message);
void UnRegisterWinMsg(CWinMsg* object, uint32_t message);
void UnRegisterWinMsgAll(CWinMsg* object);

// The window procedure of the main window's class: closing the window
// restores it when minimised and raises the quit request ("UserWantToQuit"),
// it never destroys it; then every object registered for the message is
// called in registration order and the first nonzero reply wins. Messages
// nobody registered for, and always WM_ERASEBKGND, end in the default
// procedure.
intptr_t MainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
