/*
 * Wraps one message dialog and fixes its icon, type and button flags, so callers supply just
 * caption and text.
 */
#include "hubframe/urldispatcher/portalnotice.h"

namespace hubframe {

bool PortalNotice::Init() { return m_dialog.Init("", ""); }

void PortalNotice::Show(std::string const& caption, std::string const& text)
{
    m_dialog.Show(caption, text, common::MessageDialog::ICON_ERROR, common::MessageDialog::DIALOG_TYPE_OK, true, false);
}

} // namespace hubframe
