/*
 * Gives derived screens a shared error box, one-shot button flags and a common way to build their
 * window. ShowError marks the box as open, and the closing message arrives through the
 * subscription made in the constructor and clears that mark. Init must succeed before errors are
 * shown, because it gives the box the name of that message.
 */
#include "installer/presentation/setupview.h"

#include "groundwork/gui/dialog.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/strings/stringlistmanager.h"

namespace installer {

namespace {
ox::log::Log const log("installer.setupview");
char const kErrorDialogDone[] = "ErrorMessageDialog.Done";
} // namespace

SetupView::SetupView(ViewServices& services)
    : m_services(services)
    , m_errorBox(services.MakeMessageBox())
    , m_hookup(std::make_unique<msgcoord::SubscriptionHookup<SetupView>>(this))
{
    m_hookup->Subscribe(kErrorDialogDone, &SetupView::OnErrorDialogDone);
}

// Exit leaves the pointer set, so Destroy can run twice on the same box: once from Exit and again
// here.
SetupView::~SetupView()
{
    if (m_errorBox)
        m_errorBox->Destroy();
}

bool SetupView::Init()
{
    if (!m_errorBox || !m_errorBox->Init(kErrorDialogDone, ""))
        return log.Error("Init(): Failed to initialize error dialog");
    return true;
}

void SetupView::Exit()
{
    if (m_errorBox)
        m_errorBox->Destroy();
}

bool SetupView::TakeNextPressed()
{
    // The flag is no counter: two clicks before this call yield one true, then false.
    bool const pressed = m_nextRequested;
    m_nextRequested = false;
    return pressed;
}

bool SetupView::TakeCancelPressed()
{
    bool const pressed = m_cancelRequested;
    m_cancelRequested = false;
    return pressed;
}

void SetupView::OnErrorDialogDone(std::list<std::string> const&) { m_errorBoxOpen = false; }

std::string SetupView::Text(std::string const& key)
{
    return ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
}

void SetupView::ShowError(std::string titleKey, std::string textKey)
{
    std::string title = Text(titleKey);
    std::string text = Text(textKey);
    // Both lookups finish before either key is moved from. If the title has a text but the body
    // has none, the box shows the title's text above the raw textKey.
    if (title.empty())
        title = std::move(titleKey);
    if (text.empty())
        text = std::move(textKey);
    if (m_errorBox)
        m_errorBox->Show(std::move(title), std::move(text), MessageBox::IconError, MessageBox::TypeOk, true, false);
    m_errorBoxOpen = true;
}

bool SetupView::BuildDialog(CResData& resources, CDialog& dialog, char const* fileName, int32_t windowId,
    void (*callback)(int32_t, int32_t, intptr_t, intptr_t, void*), void* user, char const* createFailure,
    ox::log::Log const& log)
{
    if (!resources.Load(fileName))
        return log.Error("Init: Failed to load %s", fileName);
    if (!dialog.Create(&resources, windowId, callback, 0, user))
        return log.Error("%s", createFailure);
    dialog.HideWindow();
    return true;
}

} // namespace installer
