/*
 * Asks the account question and records the answer for whoever drives the view. A click reaches
 * the static DialogCallback, which forwards it to OnClick; that sets a request flag in the
 * SetupView base, and GetChoice reads the selection from the live dialog whenever it is asked.
 */
#include "installer/presentation/existingplayerview.h"

#include "groundwork/gui/controlbase.h"
#include "groundwork/log/log.h"

namespace installer {

namespace {
ox::log::Log const log("installer.existingplayerview");
} // namespace

ExistingPlayerView::ExistingPlayerView(ViewServices& services)
    : SetupView(services)
{
}

ExistingPlayerView::~ExistingPlayerView() { ExistingPlayerView::Exit(); }

bool ExistingPlayerView::Init()
{
    // The base is initialised first, and if that fails no dialog is built.
    return SetupView::Init()
        && BuildDialog(m_resources, m_dialog, kFile, kWindow, &DialogCallback, this, "Init: Couldn't create dlg.", log);
}

void ExistingPlayerView::Exit() { m_dialog.Destroy(); }

bool ExistingPlayerView::Show(bool show)
{
    if (show)
        m_dialog.ShowWindow();
    else
        m_dialog.HideWindow();
    return true;
}

int32_t ExistingPlayerView::GetChoice()
{
    // The selection is compared with control ids. A missing group also yields 0, so NEXT then
    // answers as if nothing had been chosen.
    CControlBase* group = m_dialog.GetCtrl(kGroup);
    if (!group) {
        log.Error("GetChoice: Could not find group box with id = %d", kGroup);
        return 0;
    }
    switch (group->GetSelected()) {
    case kHasAccount:
        return 2;
    case kRegister:
        return 1;
    default:
        return 0;
    }
}

void ExistingPlayerView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    // The user pointer is the view that Init handed to BuildDialog.
    if (windowId == kWindow && type == kClick && user)
        static_cast<ExistingPlayerView*>(user)->OnClick(static_cast<int32_t>(control));
}

void ExistingPlayerView::OnClick(int32_t control)
{
    if (control == kNext) {
        log.Info("NEXT");
        // Disabling NEXT without a choice would leave CANCEL as the only way out.
        if (GetChoice() == 0) {
            ShowError("CONST_EXISTINGPLAYER_ERROR_TITLE", "CONST_EXISTINGPLAYER_NO_CHOICE");
            return;
        }
        // Disabled before the request is filed, so a second click cannot ask for the next step
        // again.
        m_dialog.SetCtrlState(kNext, kDisabled);
        m_nextRequested = true;
    } else if (control == kCancel) {
        m_cancelRequested = true;
        log.Info("CANCEL");
    }
}

} // namespace installer
