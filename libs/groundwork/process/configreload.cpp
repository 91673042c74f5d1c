/*
 * Detects a press of F1 by polling: a process-wide flag is armed again only by a call that finds
 * the key up.
 */
#include "groundwork/process/configreload.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/keyboard.h"

namespace {

bool s_armed = true;

} // namespace

bool ShouldReloadConfig()
{
    if (!glb || !glb->keyboard)
        return false;
    if (!glb->keyboard->IsSpecialKeyPressed(XKEY_F1)) {
        s_armed = true;
        return false;
    }
    bool const result = s_armed;
    s_armed = false;
    return result;
}
