/*
 * Holds the overlay's hooks in one static, built on first use and replaced whole.
 */
#include "groundwork/fontsystem/textoverlay.h"

namespace {

TextOverlayHooks& Hooks()
{
    static TextOverlayHooks hooks;
    return hooks;
}

} // namespace

void SetTextOverlayHooks(TextOverlayHooks const& hooks)
{
    Hooks() = hooks;
}

TextOverlayHooks const& GetTextOverlayHooks()
{
    return Hooks();
}
