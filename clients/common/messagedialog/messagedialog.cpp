/*
 * Runs one message box at a time per object; m_dialog is set exactly while a box is up. Init must
 * load the resources before Show, which builds the window from them, fills and arranges its
 * controls, switches the quit request off and posts the shown message. An answer arrives as a
 * click in OnWindow or as one of the subscribed button messages, and both ways meet in Close,
 * which stores the result, takes the box down and posts the closed message.
 */
#include "common/messagedialog/messagedialog.h"

#include "common/sound/soundplayer.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/resource/resdata.h"

static ox::log::Log const log("common.messagedialog");

namespace common {

namespace {

    constexpr int32_t kClickEvent = 2;

    void Post(std::string const& name, std::string const& argument)
    {
        msgcoord::Message message(name);
        if (!argument.empty())
            message.AddArgumentList({ argument });
        msgcoord::Coordinator::Instance().SendAsync(std::move(message));
    }

} // namespace

MessageDialog::MessageDialog()
    : m_resources(std::make_unique<CResData>())
    , m_hookup(std::make_unique<msgcoord::SubscriptionHookup<MessageDialog>>(this))
{
    // Subscribed from construction on, so the button messages are answered even before Init.
    m_hookup->Subscribe("MessageDialog.Button.Yes", &MessageDialog::OnYes);
    m_hookup->Subscribe("MessageDialog.Button.No", &MessageDialog::OnNo);
    m_hookup->Subscribe("MessageDialog.Button.Ok", &MessageDialog::OnOk);
    m_hookup->Subscribe("MessageDialog.Button.Cancel", &MessageDialog::OnCancel);
}

MessageDialog::~MessageDialog()
{
    // The subscriptions go first, as they hold this object's address.
    m_hookup.reset();
    if (m_dialog)
        m_dialog->Destroy();
    // The dialog was built from m_resources. That member is declared after m_dialog and would be
    // destroyed before it, so the dialog is released here by hand.
    m_dialog.reset();
}

bool MessageDialog::Init(std::string const& closedMessage, std::string const& shownMessage)
{
    m_closedMessage = closedMessage;
    m_shownMessage = shownMessage;
    if (!m_resources->Load(kResourceFile))
        return log.Error("Init: Failed to load %s", kResourceFile);
    return true;
}

bool MessageDialog::Show(std::string caption, std::string text, ICON_TYPES icon, DIALOG_TYPE type, bool showCloseButton,
    bool restoreQuitSwitch)
{
    if (m_dialog)
        return log.Error("Show: Message box is already showing.");
    // Reset before the dialog is built, so an earlier answer is gone even when Create fails.
    m_result = DIALOG_RESULT_NONE;
    // Held locally until Create succeeds: a failure leaves m_dialog null and the quit switch
    // untouched.
    auto dialog = std::make_unique<CDialog>();
    if (!dialog->Create(m_resources.get(), kDialogId, &MessageDialog::OnWindow, 0, this))
        return log.Error("Show: Couldn't create dlg.");
    // Must be set before the calls to ShowControl and SetDialogType below, which have no effect
    // without a dialog.
    m_dialog = std::move(dialog);

    m_dialog->SetText(kCaptionId, caption);
    m_dialog->SetText(kTextId, text);
    ShowControl(kTextId, true);
    if (CControlBase* control = m_dialog->GetCtrl(kIconId)) {
        // Icon 2 looks up "iconBm2"; without such a bitmap the control keeps the picture it has.
        std::string const name = "iconBm" + std::to_string(icon);
        if (BitmapClip const* bitmap = m_resources->GetBm(name.c_str()))
            control->SetBitmap(bitmap, bitmap, bitmap, bitmap);
    }
    if (!showCloseButton)
        ShowControl(kCloseId, false);
    m_dialog->ToFront();
    SetDialogType(type);

    m_restoreQuitSwitch = restoreQuitSwitch;
    // Read before the switch is turned off, or the saved value would always be off.
    m_savedQuitSwitch = xIsEnableUserWantToQuit() != 0;
    xEnableUserWantToQuit(0);
    SendShowedMsg({});
    return true;
}

bool MessageDialog::IsShowing() const { return m_dialog != nullptr; }

void MessageDialog::ToFront()
{
    if (m_dialog && m_dialog->IsShowing())
        m_dialog->ToFront();
}

void MessageDialog::SetResult(DIALOG_RESULT result)
{
    SoundPlayer::Instance().Play("GUI_CONFIRM", true, false, false);
    m_result = result;
}

void MessageDialog::Destroy()
{
    if (m_dialog) {
        m_dialog->Destroy();
        m_dialog.reset();
    }
    // Restoring matters when boxes of two objects overlap: the first saves "on", the second saves
    // "off". Closing the second with restore keeps the quit request off while the first is still
    // up, and closing the first turns it on. Without restore the second would turn it on too
    // early.
    xEnableUserWantToQuit(m_restoreQuitSwitch ? (m_savedQuitSwitch ? 1 : 0) : 1);
}

void MessageDialog::SendShowedMsg(std::string const& argument)
{
    Post(m_shownMessage.empty() ? std::string("MessageDialog.OnShow") : m_shownMessage, argument);
}

void MessageDialog::SendClosedMsg(std::string const& argument)
{
    if (!m_closedMessage.empty())
        Post(m_closedMessage, argument);
}

void MessageDialog::OnWindow(int32_t msg, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    if (msg != kClickEvent || windowId != kDialogId || !user)
        return;
    // The pointer is the object that Show passed to Create, which lets this static function reach
    // it.
    auto* self = static_cast<MessageDialog*>(user);
    switch (control) {
    case kOkId:
    case kOkCancelOkId:
        self->Close(DIALOG_RESULT_OK, "OK");
        break;
    case kYesId:
        self->Close(DIALOG_RESULT_YES, "YES");
        break;
    case kNoId:
        self->Close(DIALOG_RESULT_NO, "NO");
        break;
    // A click on any other control counts as cancel; that covers kCancelId and kCloseId.
    default:
        self->Close(DIALOG_RESULT_CANCEL, "CANCEL");
        break;
    }
}

void MessageDialog::Close(DIALOG_RESULT result, char const* argument)
{
    // The order matters to whoever receives the closed message: the result is already stored and
    // the box is gone, so GetResult is valid and Show can open the next box on this object.
    SetResult(result);
    Destroy();
    SendClosedMsg(argument);
}

void MessageDialog::SetDialogType(DIALOG_TYPE type)
{
    struct Layout {
        DIALOG_TYPE type;
        bool ok, yes, no, cancel, okCancelOk;
    };
    // Each row sets all five buttons, so none keeps its state from the resource file. OK_CANCEL
    // has an OK button of its own, kOkCancelOkId, and hides kOkId. A type without a row changes
    // nothing.
    static constexpr Layout kLayouts[] = {
        { DIALOG_TYPE_OK, true, false, false, false, false },
        { DIALOG_TYPE_YES_NO, false, true, true, false, false },
        { DIALOG_TYPE_OK_CANCEL, false, false, false, true, true },
    };
    for (Layout const& layout : kLayouts) {
        if (layout.type != type)
            continue;
        ShowControl(kOkId, layout.ok);
        ShowControl(kYesId, layout.yes);
        ShowControl(kNoId, layout.no);
        ShowControl(kCancelId, layout.cancel);
        ShowControl(kOkCancelOkId, layout.okCancelOk);
    }
}

void MessageDialog::ShowControl(int32_t id, bool show)
{
    if (!m_dialog)
        return;
    // A control that the dialog does not have is skipped.
    if (CControlBase* control = m_dialog->GetCtrl(id))
        control->SetState(show ? XGUI_RELEASED : XGUI_HIDDEN);
}

// The arguments of the message are ignored; the message name alone decides the answer.
void MessageDialog::OnYes(std::list<std::string> const&) { Close(DIALOG_RESULT_YES, "YES"); }
void MessageDialog::OnNo(std::list<std::string> const&) { Close(DIALOG_RESULT_NO, "NO"); }
void MessageDialog::OnOk(std::list<std::string> const&) { Close(DIALOG_RESULT_OK, "OK"); }
void MessageDialog::OnCancel(std::list<std::string> const&) { Close(DIALOG_RESULT_CANCEL, "CANCEL"); }

} // namespace common
