/*
 * Runs the yes or no question in two stages. DialogCallback only sets a pending flag, and the next
 * Tick turns it into the chosen answer and destroys the dialog, so the box is never torn down from
 * inside its own callback. Init must succeed before Show, which creates the dialog from the loaded
 * resources.
 */
#include "installer/presentation/exitinstallerview.h"

#include "groundwork/log/log.h"

namespace installer {

namespace {
ox::log::Log const log("installer.exitinstallerview");
} // namespace

ExitInstallerView::ExitInstallerView(ViewServices& services)
    : m_services(services)
{
}

ExitInstallerView::~ExitInstallerView() { m_dialog.Destroy(); }

bool ExitInstallerView::Init()
{
    if (!m_resources.Load(kFile))
        return log.Error("ExitInstallerView::Init(): Failed to load %s", kFile);
    return true;
}

bool ExitInstallerView::Show()
{
    // Answers of an earlier showing are dropped and its dialog destroyed, so Show may be called
    // repeatedly.
    m_yesPending = m_noPending = m_yesChosen = m_noChosen = false;
    m_dialog.Destroy();
    if (!m_dialog.Create(&m_resources, kWindow, &DialogCallback, 0, this))
        return log.Error("ExitInstallerView::Init: Couldn't create dialog.");
    m_services.PlaySound("GUI_ALERT");
    return true;
}

bool ExitInstallerView::Tick()
{
    if (m_yesPending) {
        m_yesChosen = true;
        m_yesPending = false;
        m_dialog.Destroy();
    } else if (m_noPending) {
        m_noChosen = true;
        m_noPending = false;
        m_dialog.Destroy();
    }
    return true;
}

void ExitInstallerView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    if (windowId != kWindow || type != 2 || !user)
        return;
    auto* view = static_cast<ExitInstallerView*>(user);
    if (control == kYes)
        view->m_yesPending = true;
    else if (control == kNo)
        view->m_noPending = true;
}

} // namespace installer
