#include "hubframe/urldispatcher/portalnotice.h"

#include "groundwork/log/log.h"

namespace hubframe {

namespace {

    ox::log::Log const log("hubframe.urldispatcher");

} // namespace

// The lobby's message box is not part of the build yet; until it is, the
// player's notice goes to the log.
bool PortalNotice::Init() { return true; }

void PortalNotice::Show(std::string const& caption, std::string const& text)
{
    log.Error("PLXFailedURL: %s: %s", caption.c_str(), text.c_str());
}

} // namespace hubframe
