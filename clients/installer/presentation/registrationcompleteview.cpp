/*
 * Shows the account's login name beside a fixed mask and turns clicks on its two buttons into the
 * base class's request flags. Init builds the window hidden, Show fills and reveals it, and the
 * static callback raises a flag that stays up until the base's take methods clear it.
 */
#include "installer/presentation/registrationcompleteview.h"

#include "groundwork/log/log.h"

namespace installer {

namespace {
ox::log::Log const log("installer.registrationcompleteview");
} // namespace

RegistrationCompleteView::RegistrationCompleteView(ViewServices& services)
    : SetupView(services)
{
}

// The qualified call bypasses virtual dispatch; it destroys this dialog alone, and the base
// destructor then destroys the error box.
RegistrationCompleteView::~RegistrationCompleteView() { RegistrationCompleteView::Exit(); }

bool RegistrationCompleteView::Init()
{
    return SetupView::Init()
        && BuildDialog(m_resources, m_dialog, kFile, kWindow, &DialogCallback, this, "Init: Couldn't create dialog.", log);
}

void RegistrationCompleteView::Exit() { m_dialog.Destroy(); }

bool RegistrationCompleteView::Show(bool show)
{
    if (!show) {
        m_dialog.HideWindow();
        return true;
    }
    m_dialog.SetText(kUsername, m_services.Login());
    m_dialog.SetText(kPassword, kMask);
    m_dialog.ShowWindow();
    return true;
}

void RegistrationCompleteView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    if (windowId != kWindow || type != kClick || !user)
        return;
    auto* view = static_cast<RegistrationCompleteView*>(user);
    if (control == kNext) {
        log.Info("NEXT");
        view->m_nextRequested = true;
    } else if (control == kCancel) {
        view->m_cancelRequested = true;
        log.Info("CANCEL");
    }
}

} // namespace installer
