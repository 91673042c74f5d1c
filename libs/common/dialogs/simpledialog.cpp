/*
 * Runs a single dialog whose removal is delayed by a timer. Show creates it, a released control or
 * the posted OK message starts a 20 ms timer, and TimerHandler deletes it and makes Show usable
 * again. The delay keeps the dialog from being deleted inside its own event callback.
 */
#include "common/dialogs/simpledialog.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("game.general.simpledialog");

namespace {
constexpr uint32_t kCloseDelay = 20;
}

SimpleDialog::SimpleDialog()
    : m_hookup(std::make_unique<msgcoord::SubscriptionHookup<SimpleDialog>>(this))
{
    m_hookup->SubscribeMessage("PracticeDialogue.Button.OK", &SimpleDialog::OnButtonOK);
}

SimpleDialog::~SimpleDialog()
{
    // Timers stop first so that TimerHandler is not due while the members are being released.
    RemoveAllTimers();
    m_dialog.reset();
    m_hookup.reset();
}

bool SimpleDialog::Show(CResData* resources, int32_t windowId)
{
    if (!resources)
        return log.Error("SimpleDialog::Show no resdata or windowname given");
    if (m_dialog)
        return log.Error("SimpleDialog::Show A dialog is already showing");
    // Set before Create, so that an event raised while the dialog is being built already finds its
    // id in DialogCallback.
    m_windowId = windowId;
    m_dialog = std::make_unique<CDialog>();
    if (m_dialog->Create(resources, windowId, &SimpleDialog::DialogCallback, 0, this) != 1)
        return log.Error("SimpleDialog::Show Unable to create the dialog window");
    m_dialog->ShowWindow();
    return true;
}

void SimpleDialog::OnButtonOK(msgcoord::Message const& message)
{
    // A web page or another program must not close the player's dialog.
    if (message.IsFromOutside() || !m_dialog)
        return;
    m_dialog->Destroy();
    // Removed like a released control's dialog, so that Show works again.
    AddTimer(kCloseDelay, false, false);
}

void SimpleDialog::TimerHandler(uint32_t, uint32_t, bool)
{
    RemoveAllTimers();
    m_dialog.reset();
    m_windowId = -1;
}

void SimpleDialog::DialogCallback(int32_t event, int32_t windowId, intptr_t, intptr_t, void* user)
{
    auto* self = static_cast<SimpleDialog*>(user);
    if (self && event == XGUI_RELEASED && windowId == self->m_windowId)
        self->AddTimer(kCloseDelay, false, false);
}
