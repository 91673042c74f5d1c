#include "hubframe/urldispatcher/portalnotice.h"

namespace hubframe {

namespace {

    constexpr common::MessageDialog::ICON_TYPES kErrorIcon = 4;

} // namespace

bool PortalNotice::Init() { return m_dialog.Init("", ""); }

void PortalNotice::Show(std::string const& caption, std::string const& text)
{
    m_dialog.Show(caption, text, kErrorIcon, common::MessageDialog::DIALOG_TYPE_OK, true, false);
}

} // namespace hubframe
