#pragma once

#include <string>

namespace hubframe {

// The message box in which the URL dispatcher tells the player that the
// portal failed: an OK box with the close control and an error icon.
class PortalNotice {
public:
    PortalNotice() = default;
    PortalNotice(PortalNotice const&) = delete;
    PortalNotice& operator=(PortalNotice const&) = delete;

    bool Init();
    void Show(std::string const& caption, std::string const& text);
};

} // namespace hubframe
