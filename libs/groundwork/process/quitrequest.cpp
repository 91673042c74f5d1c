/*
 * Works on two fields of the globals, so without globals the setters do nothing and the getters
 * give 0. Disabling blocks later requests, and also withdrawals, but leaves a stored request in
 * place.
 */
#include "groundwork/process/quitrequest.h"

#include "groundwork/core/globals.h"
#include "groundwork/msgcoord/messagecoordinator.h"

void xSetUserWantToQuit(uint8_t quit)
{
    if (!glb || !glb->quitEnabled)
        return;
    glb->quitRequested = quit;
    if (quit)
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("UserWantToQuit"));
}

int32_t xDoUserWantToQuit() { return glb ? glb->quitRequested : 0; }

uint8_t xIsEnableUserWantToQuit() { return glb ? glb->quitEnabled : 0; }

void xEnableUserWantToQuit(uint8_t enable)
{
    if (glb)
        glb->quitEnabled = enable;
}
