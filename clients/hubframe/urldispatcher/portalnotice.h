#pragma once

#include "common/messagedialog/messagedialog.h"

#include <string>

namespace hubframe {

// The message box in which the URL dispatcher tells the player that the
// portal failed: an OK box with the close control and the error icon.
class PortalNotice {
public:
    PortalNotice() = default;
    PortalNotice(PortalNotice const&) = delete;
    PortalNotice& operator=(PortalNotice const&) = delete;

    // Loads the box's resources.
    bool Init();
    // Refused (and logged by the box) while a box is showing.
    void Show(std::string const& caption, std::string const& text);

private:
    common::MessageDialog m_dialog;
};

} // namespace hubframe
