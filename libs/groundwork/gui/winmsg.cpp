/*
 * Connects the main window's procedure to the objects that want its messages. The registration
 * functions and the procedure share one registry, held in the globals and made on first need;
 * without globals nothing is registered or delivered.
 */
#include "groundwork/gui/winmsg.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/winmsgregistry.h"
#include "groundwork/process/quitrequest.h"

namespace {

WinMsgRegistry* Registry()
{
    if (!sglb)
        return nullptr;
    if (!sglb->winMsgRegistrations)
        sglb->winMsgRegistrations = new WinMsgRegistry;
    return sglb->winMsgRegistrations;
}

} // namespace

CWinMsg::~CWinMsg() { UnRegisterWinMsgAll(this); }

int32_t CWinMsg::WinMsgHandler(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

int32_t RegisterWinMsg(CWinMsg* object, uint32_t message)
{
    WinMsgRegistry* registry = Registry();
    if (!registry || !object)
        return 0;
    return registry->Register(object, message) ? 1 : 0;
}

void UnRegisterWinMsg(CWinMsg* object, uint32_t message)
{
    // Tests the globals directly instead of calling Registry, so that the removal in every CWinMsg
    // destructor never creates a registry.
    if (sglb && sglb->winMsgRegistrations)
        sglb->winMsgRegistrations->Unregister(object, message);
}

void UnRegisterWinMsgAll(CWinMsg* object)
{
    if (sglb && sglb->winMsgRegistrations)
        sglb->winMsgRegistrations->UnregisterAll(object);
}

intptr_t MainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WinMsgRegistry* registry = Registry();
    bool handled = false;
    if (message == platform::WM_CLOSE) {
        if (platform::IsMinimized(window))
            platform::ShowWindow(window, platform::SW_RESTORE);
        handled = true;
        xSetUserWantToQuit(1);
    }
    int32_t reply = 0;
    if (registry && registry->Deliver(window, message, wParam, lParam, reply))
        handled = true;
    // WM_CLOSE counts as handled even without a receiver and returns here, because the default
    // procedure would destroy the window.
    if (handled && message != platform::WM_ERASEBKGND)
        return reply;
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}
