/*
 * Collects the user name and password of a new account and has the server check the name. A click
 * on NEXT sets a flag, the next Tick validates the fields, and only then does the login go into
 * the session and the request out. The answer comes back through the message subscriptions made in
 * Init: success requests next, failure unlocks NEXT and shows an error. The two free helpers for
 * trimming control text and reading error codes also serve PlayerInfoView.
 */
#include "installer/presentation/newplayerview.h"

#include "common/format/dberrormessage.h"
#include "common/player/playermessages.h"
#include "groundwork/gui/edit.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

#include <charconv>

namespace installer {

namespace {
ox::log::Log const log("installer.newplayerview");
} // namespace

std::string TrimmedText(CDialog& dialog, int32_t id)
{
    CControlBase* control = dialog.GetCtrl(id);
    if (!control)
        return {};
    std::string const text = control->GetText();
    size_t const first = text.find_first_not_of(" \t\r\n");
    // Text made up only of blanks comes back empty, just like a missing control, so callers need
    // one test for both.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

int ErrorCodeOf(std::list<std::string> const& arguments)
{
    if (arguments.empty())
        return 0;
    std::string const& text = arguments.front();
    int code = 0;
    // "24113 x" gives 24113 and "abc" gives 0. A leading blank or plus sign also gives 0, as
    // from_chars skips neither, and so does a number too large for int.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    return error == std::errc() && end != text.data() ? code : 0;
}

NewPlayerView::NewPlayerView(ViewServices& services)
    : SetupView(services)
{
}

// Closes the dialog and then drops the subscriptions, so no answer still on its way is delivered
// to a destroyed view.
NewPlayerView::~NewPlayerView()
{
    NewPlayerView::Exit();
    m_hookup.reset();
}

bool NewPlayerView::Init()
{
    if (!SetupView::Init())
        return false;
    // The hookup holds a pointer to this view and calls the handlers on it, so it must not outlive
    // the view.
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<NewPlayerView>>(this);
    m_hookup->Subscribe(common::messages::kPlayerUsernameCheckSuccess, &NewPlayerView::OnUsernameCheckSuccess);
    m_hookup->Subscribe(common::messages::kPlayerUsernameCheckFailed, &NewPlayerView::OnUsernameCheckFailed);
    if (!BuildDialog(m_resources, m_dialog, kFile, kWindow, &DialogCallback, this, "Init: Couldn't create dialog.", log))
        return false;
    // The rules have to be loaded before the first NEXT, because CheckFields asks the validator
    // for both fields.
    if (!m_validator.Init(kRulesFile, false))
        return log.Error("Init: Failed to init RulesetValidator.");
    return true;
}

void NewPlayerView::Exit() { m_dialog.Destroy(); }

bool NewPlayerView::Show(bool show)
{
    if (!show) {
        m_dialog.HideWindow();
        return true;
    }
    m_dialog.ShowWindow();
    // The caret goes behind a name already typed, so the user can go on where they stopped.
    if (auto* edit = dynamic_cast<Edit*>(m_dialog.GetCtrl(kUsername))) {
        m_dialog.SetFocus(edit);
        edit->SetCaretPos(edit->GetTextLength());
    }
    return true;
}

void NewPlayerView::DialogCallback(int32_t type, int32_t windowId, intptr_t control, intptr_t, void* user)
{
    if (windowId != kWindow || type != kClick || !user)
        return;
    auto* view = static_cast<NewPlayerView*>(user);
    if (control == kNext) {
        log.Info("NEXT");
        // Only the flag is set here; the checks and the server request run from Tick, outside the
        // dialog's event handling.
        view->m_pendingNext = true;
    } else if (control == kCancel) {
        view->m_pendingCancel = true;
        log.Info("CANCEL");
    }
}

bool NewPlayerView::Tick()
{
    // When both flags are set, the fields are still checked first and the cancel request follows
    // in the same tick.
    if (m_pendingNext) {
        m_pendingNext = false;
        CheckFields();
    }
    if (m_pendingCancel) {
        m_pendingCancel = false;
        m_cancelRequested = true;
    }
    return true;
}

// Finds the first reason to refuse the input, or sends the name to the server. One error is shown
// at a time, in the order of the fields.
void NewPlayerView::CheckFields()
{
    std::string const username = TrimmedText(m_dialog, kUsername);
    std::string const password = TrimmedText(m_dialog, kPassword);
    std::string const again = TrimmedText(m_dialog, kPasswordAgain);
    char const* refusal = nullptr;
    // Missing entries come before comparisons: otherwise two empty passwords would count as equal,
    // and an empty one would be reported as a mismatch. The validator runs last, on texts known to
    // be filled.
    if (username.empty())
        refusal = "CONST_NEWPLAYER_NO_USERNAME";
    else if (password.empty())
        refusal = "CONST_NEWPLAYER_NO_PASSWORD";
    else if (again.empty())
        refusal = "CONST_NEWPLAYER_NO_VERFIED_PASSWORD";
    else if (password != again)
        refusal = "CONST_NEWPLAYER_VERFIED_PASSWORD_DOES_NOT_MATCH_PASSWORD";
    else if (username == password)
        refusal = "CONST_NEWPLAYER_ERROR_SAME_USERNAME_PASSWORD";
    else if (!m_validator.Validate("Username", username, true))
        refusal = "CONST_NEWPLAYER_USERNAME_INVALID_LENGTH";
    else if (!m_validator.Validate("Password", password, true))
        refusal = "CONST_NEWPLAYER_PASSWORD_INVALID_LENGTH";
    if (refusal) {
        ShowError("CONST_NEWPLAYER_ERROR_TITLE", refusal);
        return;
    }
    // NEXT stays locked while the answer is awaited, so one form cannot start two checks.
    // OnUsernameCheckFailed unlocks it.
    m_dialog.SetCtrlState(kNext, kDisabled);
    // The check takes no arguments, so the session must hold the new login before it starts.
    m_services.SetLogin(username, password);
    if (!m_services.CheckUsernamePassword()) {
        // No answer will come: let the player try again rather than wait forever.
        m_dialog.SetCtrlState(kNext, kEnabled);
        ShowError("CONST_NEWPLAYER_ERROR_TITLE", "CONST_NEWPLAYER_ERROR_INTERNAL_ERROR");
    }
}

void NewPlayerView::OnUsernameCheckSuccess(std::list<std::string> const&) { m_nextRequested = true; }

void NewPlayerView::OnUsernameCheckFailed(std::list<std::string> const& arguments)
{
    int const code = ErrorCodeOf(arguments);
    std::string text;
    // Only a taken name gets its own text with the name in it; other codes, including 0 for an
    // unreadable one, get the general text.
    if (code == common::kDBErrorUserNameTaken) {
        CControlBase* name = m_dialog.GetCtrl(kUsername);
        text = m_services.ErrorMessage(code, name ? name->GetText() : std::string(), 0xFFFFFFFFu);
    }
    // This also covers a taken name for which no message text was found.
    if (text.empty())
        text = Text("CONST_NEWPLAYER_ERROR_INTERNAL_ERROR");
    m_dialog.SetCtrlState(kNext, kEnabled);
    ShowError("CONST_NEWPLAYER_ERROR_TITLE", text);
}

} // namespace installer
