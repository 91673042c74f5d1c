/*
 * Runs the key-code dialog as a small state machine that the presentation ticks. Clicks arrive
 * through the dialog callback and leave only flags; the step Showing takes them, judges the text
 * and either requests next and goes idle, or opens the error box and hands over to
 * WaitErrorClosed. That step returns to Showing once the box is gone. Init has to come first,
 * since it registers the steps that Show then switches between.
 */
#include "installer/presentation/keycodeview.h"

#include "installer/presentation/keycodetext.h"

#include "groundwork/gui/edit.h"
#include "groundwork/log/log.h"

namespace installer {

namespace {

    ox::log::Log const log("installer.keycodeview");

    // Gives the edit field the keyboard with the caret after its text.
    bool FocusAtEnd(CDialog& dialog, int32_t id)
    {
        // The cast also yields null for a control of another kind, so both a missing and a wrong
        // control give false.
        auto* edit = dynamic_cast<Edit*>(dialog.GetCtrl(id));
        if (!edit)
            return false;
        dialog.SetFocus(edit);
        edit->SetCaretPos(edit->GetTextLength());
        return true;
    }

} // namespace

KeyCodeView::KeyCodeView(ViewServices& services)
    : SetupView(services)
{
}

// The qualified call names this class's own Exit, as virtual dispatch in a destructor would reach
// no further anyway.
KeyCodeView::~KeyCodeView() { KeyCodeView::Exit(); }

bool KeyCodeView::Init()
{
    if (!SetupView::Init())
        return false;
    m_machine.SetOwner(this);
    m_machine.AddStep(&KeyCodeView::Showing);
    m_machine.AddStep(&KeyCodeView::Idle);
    m_machine.AddStep(&KeyCodeView::WaitErrorClosed);
    if (!BuildDialog(m_resources, m_dialog, kFile, kWindow, &DialogCallback, this, "Init: Couldn't create dlg.", log))
        return false;
    // The steps are registered by now, so hiding the window can also put the machine into Idle.
    Show(false);
    return true;
}

void KeyCodeView::Exit() { m_dialog.Destroy(); }

bool KeyCodeView::Show(bool show)
{
    if (show) {
        m_dialog.ShowWindow();
        m_machine.SetStep(&KeyCodeView::Showing);
        FocusAtEnd(m_dialog, kEdit);
    } else {
        m_dialog.HideWindow();
        m_machine.SetStep(&KeyCodeView::Idle);
    }
    return true;
}

bool KeyCodeView::Tick() { return m_machine.Tick(); }

void KeyCodeView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    // The user pointer is the view that Init passed to BuildDialog; events of other windows and
    // kinds are dropped before it is cast.
    if (windowId != kWindow || type != kClick || !user)
        return;
    auto* view = static_cast<KeyCodeView*>(user);
    if (control == kOk)
        view->m_pendingOk = true;
    else if (control == kCancel)
        view->m_pendingCancel = true;
}

bool KeyCodeView::Showing()
{
    // OK is looked at before CANCEL: when both are pending, the code is judged first and the
    // cancel waits for a later tick of this step.
    if (!m_pendingOk) {
        if (m_pendingCancel) {
            m_pendingCancel = false;
            m_cancelRequested = true;
            m_nextRequested = false;
        }
        return true;
    }
    // OK is locked while the code is judged; a refusal unlocks it below.
    m_dialog.SetCtrlState(kOk, kDisabled);
    m_pendingOk = false;
    CControlBase* edit = m_dialog.GetCtrl(kEdit);
    if (!edit)
        return log.Error("Showing: Key-code control is missing in key-code dialog. Control id(%d).", kEdit);
    std::string const code = edit->GetText();
    // A field holding only blanks, such as three spaces, counts as empty and never reaches
    // SetKeyCode.
    bool const empty = code.find_first_not_of(' ') == std::string::npos;
    // An empty field means "no code": where none is needed the store keeps
    // its default, and a code is never made up from nothing.
    bool const accepted
        = empty ? !m_services.Settings().keyCodeMandatory : IsKeyCodeText(code) && m_services.SetKeyCode(code);
    if (accepted) {
        m_services.PlaySound("GUI_CONFIRM");
        m_cancelRequested = false;
        m_nextRequested = true;
        m_machine.SetStep(&KeyCodeView::Idle);
        return true;
    }
    // Without an error box the refusal has no message, and WaitErrorClosed goes straight on at its
    // next tick.
    if (m_errorBox) {
        std::string text = empty ? Text("CONST_KEYCODE_MISSING_MESSAGE") : std::string();
        if (text.empty())
            text = Text("CONST_KEYCODE_ERROR_MESSAGE");
        m_errorBox->Show(Text("CONST_KEYCODE_ERROR_TITLE_UC"), std::move(text), MessageBox::IconInformation,
            MessageBox::TypeOk, true, false);
        m_errorBoxOpen = true;
    }
    m_dialog.SetCtrlState(kOk, kEnabled);
    m_machine.SetStep(&KeyCodeView::WaitErrorClosed);
    return true;
}

bool KeyCodeView::WaitErrorClosed()
{
    // Clicks made meanwhile stay pending, as only Showing takes them.
    if (m_errorBox && m_errorBox->IsShowing())
        return true;
    if (!FocusAtEnd(m_dialog, kEdit))
        return false;
    m_machine.SetStep(&KeyCodeView::Showing);
    return true;
}

} // namespace installer
