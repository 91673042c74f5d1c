/*
 * Offers the game packages read from the configuration and starts the download of the chosen one.
 * Init builds the dialog and puts one package name on each radio button. A click reaches the view
 * through the static callback; NEXT turns the selected button's label text back into a list of
 * modules for the services. The outcome is left in m_nextRequested or m_cancelRequested, so the
 * callback itself never changes the screen.
 */
#include "installer/presentation/gamepackageview.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/radiobutton.h"
#include "groundwork/gui/static.h"
#include "groundwork/log/log.h"

namespace installer {

namespace {
ox::log::Log const log("installer.gamepackageview");
} // namespace

GamePackageView::GamePackageView(ViewServices& services)
    : SetupView(services)
{
}

GamePackageView::~GamePackageView() { GamePackageView::Exit(); }

bool GamePackageView::Init()
{
    if (!SetupView::Init()
        || !BuildDialog(m_resources, m_dialog, kFile, kWindow, &DialogCallback, this, "Init: Couldn't create dialog.", log))
        return false;
    // Without its package file the view would offer nothing to install.
    if (!m_packages.Init(kPackagesFile, m_services.CurrentLanguage()) || !SetupPackages())
        return log.Error("Init: Failed to set up packages");
    return true;
}

void GamePackageView::Exit() { m_dialog.Destroy(); }

bool GamePackageView::Show(bool show)
{
    if (show)
        m_dialog.ShowWindow();
    else
        m_dialog.HideWindow();
    return true;
}

// Fills the buttons in list order and needs the dialog and the packages ready. With three
// packages, 3003 to 3005 get names and 3006 to 3010 are hidden; an empty list hides all eight and
// still succeeds.
bool GamePackageView::SetupPackages()
{
    auto const& packages = m_packages.GetPackages();
    if (packages.size() > size_t(kMaxPackages))
        return log.Error("SetupPackages: Found more than the %d maximum allowed packages", kMaxPackages);
    int32_t const count = static_cast<int32_t>(packages.size());
    for (int32_t i = 0; i < count; ++i) {
        auto* button = dynamic_cast<CRadiobutton*>(m_dialog.GetCtrl(kFirstButton + i));
        if (!button)
            return log.Error("SetupPackages: Failed to get radiobutton (id: %d)", kFirstButton + i);
        if (CStatic* label = button->GetLabel())
            label->SetText(packages[size_t(i)].GetName());
        button->UpdateMouseArea();
    }
    for (int32_t id = kFirstButton + count; id < kFirstButton + kMaxPackages; ++id)
        m_dialog.SetCtrlState(id, kHidden);
    return true;
}

bool GamePackageView::InitiatePackageDownload()
{
    // Disabled first, so that a second click cannot start the download again; OnNext enables it
    // when this method fails.
    m_dialog.SetCtrlState(kNext, kDisabled);
    CControlBase* group = m_dialog.GetCtrl(kGroup);
    if (!group)
        return log.Error("InitiatePackageDownload: Error initiating download");
    // The selection is a control id, not an index: it goes straight back to GetCtrl. Zero or less
    // counts as no choice.
    int32_t const selected = group->GetSelected();
    if (selected <= 0)
        return log.Error("InitiatePackageDownload: No radio button selected");
    auto* button = dynamic_cast<CRadiobutton*>(m_dialog.GetCtrl(selected));
    if (!button)
        return log.Error("InitiatePackageDownload: No radio button with id = \"%d\"", selected);
    // The label text is the lookup key, so the name set in SetupPackages has to stay unchanged on
    // the button.
    std::string const name = button->GetLabel() ? button->GetLabel()->GetText() : std::string();
    return m_services.InstallAndUpdateModules(m_packages.GetModules(name, true), false);
}

void GamePackageView::OnNext()
{
    // With glb->validate set no download is started, and the view goes on as if one had been.
    if (!glb || !glb->validate) {
        if (!InitiatePackageDownload()) {
            // Going on without a download would end in an installation of nothing.
            m_dialog.SetCtrlState(kNext, kEnabled);
            ShowError("CONST_MAIN_DOWNLOAD_ERROR", "CONST_MAIN_UNABLE_TO_DOWNLOAD");
            return;
        }
    }
    m_nextRequested = true;
}

void GamePackageView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    if (windowId != kWindow || type != kClick || !user)
        return;
    auto* view = static_cast<GamePackageView*>(user);
    if (control == kNext)
        view->OnNext();
    else if (control == kCancel)
        view->m_cancelRequested = true;
}

} // namespace installer
