/*
 * Turns posted messages into open web pages, in the desktop's browser or in a separate browser
 * window. Texts from the URL, GIZMO and HELPURL messages are resolved through the resource
 * strings, checked with IsOpenableUrl and then opened. Portal pages take two steps: OpenPortalPage
 * notes the page in m_pendingPage and asks the player session, and PLXGotURL or PLXFailedURL later
 * clears it and closes the loading view. OpenInGizmo and CheckGizmoAlive share m_browserProcess
 * and the watch timer.
 */
#include "hubframe/urldispatcher/urldispatcher.h"

#include "common/config/configmainxrs.h"
#include "common/player/player.h"
#include "common/player/plxmessages.h"
#include "groundwork/log/log.h"
#include "groundwork/process/browserwindow.h"
#include "groundwork/process/process.h"
#include "groundwork/process/weburl.h"
#include "groundwork/strings/stringlistmanager.h"
#include "hubframe/urldispatcher/portalnotice.h"

#include <climits>
#include <set>
#include <utility>

namespace hubframe {

namespace {

    ox::log::Log const log("hubframe.urldispatcher");

    constexpr char kDefaultSettings[] = "browser.ini";
    constexpr uint32_t kWatchInterval = 100;
    // What xStartGizmo leaves when it could not start the program.
    constexpr uint32_t kNoProcess = 0xFFFFFFFFu;

    void Post(char const* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

    // Stops at the end of the list, so an index past the last argument gives an empty string. For
    // a GIZMO message of two arguments, index 2 gives that empty string and InvokeGizmo falls back
    // to kDefaultSettings.
    std::string Argument(std::list<std::string> const& arguments, size_t index)
    {
        auto it = arguments.begin();
        for (size_t i = 0; i < index && it != arguments.end(); ++i)
            ++it;
        return it == arguments.end() ? std::string() : *it;
    }

    // Takes an unsigned char because UTF-8 bytes can be negative in a plain char and would then
    // fail the comparison with 0x80. The single quote is not among the marks, so an address
    // holding one is refused.
    bool IsUrlCharacter(unsigned char c)
    {
        // RFC 3986's unreserved and reserved characters and '%'; bytes of
        // UTF-8 addresses pass as they are.
        static constexpr std::string_view kMarks = "-._~:/?#[]@!$&()*+,;=%";
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || kMarks.find(static_cast<char>(c)) != std::string_view::npos || c >= 0x80;
    }

    // std::function needs a copyable target and PortalNotice cannot be copied, so both lambdas
    // hold one box through a shared_ptr. That way initNotice prepares the same box that showNotice
    // shows.
    URLDispatcher::Services DefaultServices()
    {
        auto notice = std::make_shared<PortalNotice>();
        return URLDispatcher::Services {
            [](std::string const& page) { return common::Player::Instance().PLXGetURL(page); },
            [](std::string const& page) { return common::Player::Instance().PLXGetSessionURL(page); },
            [notice] { return notice->Init(); },
            [notice](std::string const& caption, std::string const& text) { notice->Show(caption, text); },
        };
    }

} // namespace

URLDispatcher::URLDispatcher()
    : URLDispatcher(DefaultServices())
{
}

URLDispatcher::URLDispatcher(Services services)
    : Task("URLDispatcher")
    , m_services(std::move(services))
    , m_subscription(std::make_unique<msgcoord::SubscriptionHookup<URLDispatcher>>(this))
{
    m_watchTimer.SetNotify(this, &URLDispatcher::CheckGizmoAlive, "URLDispatcher::CheckGizmoAlive");
    m_subscription->Subscribe<&URLDispatcher::InvokeBrowser>("URL");
    m_subscription->Subscribe<&URLDispatcher::InvokeGizmo>("GIZMO");
    m_subscription->Subscribe<&URLDispatcher::OpenHelpURL>("HELPURL");
    m_subscription->Subscribe<&URLDispatcher::OpenPLXURL>(common::messages::kPLXOpenPortalPage);
    m_subscription->Subscribe<&URLDispatcher::OpenPLXSessionURL>(common::messages::kPLXOpenPortalSessionPage);
    // Both kinds of answer share a handler, since PLXGotURL matches them by page and not by the
    // kind of request.
    m_subscription->Subscribe<&URLDispatcher::PLXGotURL>(common::messages::kPLXSessionURL);
    m_subscription->Subscribe<&URLDispatcher::PLXGotURL>(common::messages::kPLXURL);
    m_subscription->Subscribe<&URLDispatcher::PLXFailedURL>(common::messages::kPLXSessionURLFailed);
    m_subscription->Subscribe<&URLDispatcher::PLXFailedURL>(common::messages::kPLXURLFailed);
}

URLDispatcher::~URLDispatcher()
{
    // Timer and subscriptions both call back into this object, so they are ended before its
    // members go.
    m_watchTimer.Stop();
    m_subscription.reset();
}

bool URLDispatcher::Init()
{
    // The result is dropped, so the dispatcher starts and can open pages even when the box could
    // not be prepared.
    if (m_services.initNotice)
        m_services.initNotice();
    return true;
}

bool URLDispatcher::IsOpenableUrl(std::string_view url)
{
    if (!IsWebUrl(url))
        return false;
    for (char const c : url)
        if (!IsUrlCharacter(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Repeats the lookup until nothing more is found, so an address or a key may be passed. If KEY_A
// gives KEY_B and KEY_B gives an address, the address comes back once its own lookup is empty. If
// KEY_B leads back to KEY_A, the insertion into seen fails and KEY_A is returned, which
// IsOpenableUrl refuses as an address.
std::string URLDispatcher::GetDynamicString(std::string const& text)
{
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    std::string current = text;
    // A chain that comes back to a key it passed ends there instead of
    // going round for ever.
    std::set<std::string> seen { current };
    for (;;) {
        std::string found = strings.GetString(current, "");
        if (found.empty() || found == current || !seen.insert(found).second)
            return found.empty() ? current : found;
        current = std::move(found);
    }
}

void URLDispatcher::OpenInBrowser(std::string const& url, char const* caller)
{
    if (!IsOpenableUrl(url)) {
        log.Error("%s: Refused to open what is not a web address: %.200s", caller, url.c_str());
        return;
    }
    xShowURL(url);
}

void URLDispatcher::OpenInGizmo(
    std::string const& url, std::string const& title, std::string const& settings, char const* caller)
{
    if (!IsOpenableUrl(url)) {
        log.Error("%s: Refused to open what is not a web address: %.200s", caller, url.c_str());
        return;
    }
    uint32_t process = kNoProcess;
    // Zero means that no window is watched and kNoProcess that none was started, so just ids from
    // 1 to INT_MAX are accepted, even when xStartGizmo reports success. In the other cases
    // m_browserProcess keeps its value.
    if (!xStartGizmo(url, false, settings, title, process, "", "", kNoProcess, "", "", "", "", "") || process == 0
        || process == kNoProcess || process > static_cast<uint32_t>(INT_MAX)) {
        log.Info("%s: No browser window; opening the page in the desktop's browser.", caller);
        xShowURL(url);
        return;
    }
    m_browserProcess = process;
    m_watchTimer.Start(kWatchInterval, -1);
}

void URLDispatcher::InvokeBrowser(Arguments const& arguments)
{
    if (arguments.empty()) {
        log.Info("InvokeBrowser : Invalid number of message arguments.");
        return;
    }
    std::string const url = GetDynamicString(arguments.front());
    if (!url.empty())
        OpenInBrowser(url, "InvokeBrowser");
}

void URLDispatcher::InvokeGizmo(Arguments const& arguments)
{
    if (arguments.size() < 2) {
        log.Info("InvokeGizmo : Invalid number of message arguments.");
        return;
    }
    std::string const url = GetDynamicString(Argument(arguments, 0));
    std::string const title = GetDynamicString(Argument(arguments, 1));
    std::string settings = Argument(arguments, 2);
    if (settings.empty())
        settings = kDefaultSettings;
    if (!url.empty())
        OpenInGizmo(url, title, settings, "InvokeGizmo");
}

void URLDispatcher::OpenHelpURL(Arguments const& arguments)
{
    if (arguments.empty()) {
        log.Info("OpenHelpURL : Invalid number of message arguments.");
        return;
    }
    // InvokeGizmo needs an address and a title, while InvokeBrowser reads the first argument
    // alone. A HELPURL message with one argument therefore opens a page only where the desktop's
    // browser is configured.
    if (common::ConfigMainXrs::Instance().UseGizmoForHelptextLobby())
        InvokeGizmo(arguments);
    else
        InvokeBrowser(arguments);
}

void URLDispatcher::OpenPLXURL(Arguments const& arguments) { OpenPortalPage(arguments, false); }

void URLDispatcher::OpenPLXSessionURL(Arguments const& arguments) { OpenPortalPage(arguments, true); }

void URLDispatcher::OpenPortalPage(Arguments const& arguments, bool session)
{
    if (!m_pendingPage.empty()) {
        log.Info(session ? "OpenPLXSessionURL: already waiting for an URL" : "OpenPLXURL: already waiting for an URL");
        return;
    }
    if (arguments.empty()) {
        log.Info(session ? "OpenPLXSessionURL : Invalid number of message arguments."
                         : "OpenPLXURL: Invalid number of message arguments.");
        return;
    }
    // Stored before the request goes out, because the answer handlers ignore messages while no
    // page is pending.
    m_pendingPage = arguments.front();
    if (m_pendingPage.empty())
        return;
    Post("LoadingView.Open");
    // An unset service counts as a failed request. The pending page must be cleared on failure, or
    // the check at the top would turn away later requests.
    auto const& request = session ? m_services.requestSessionUrl : m_services.requestUrl;
    if (request && request(m_pendingPage))
        return;
    m_pendingPage.clear();
    Post("LoadingView.Close");
    log.Error(session ? "OpenPLXSessionURL: OpenPLXSessionURL() failed" : "URLDispatcher: OpenPLXURL() failed");
}

void URLDispatcher::PLXGotURL(msgcoord::Message const& message)
{
    if (message.ArgumentCount() < 2) {
        log.Info("PLXGotURL: Invalid number of message arguments.");
        return;
    }
    std::string page;
    std::string url;
    message.GetArgument(page, 0);
    message.GetArgument(url, 1);
    // An answer for another page, or for one already settled, is dropped, so a duplicate answer
    // opens nothing.
    if (m_pendingPage.empty() || page != m_pendingPage)
        return;
    m_pendingPage.clear();
    Post("LoadingView.Close");
    if (!IsOpenableUrl(url)) {
        // The portal's answer is outside input like any other.
        log.Error("PLXGotURL: Refused to open what is not a web address: %.200s", url.c_str());
        ShowPortalError("");
        return;
    }
    if (common::ConfigMainXrs::Instance().PLXOpenPageInGizmo(page)) {
        std::string const title
            = ResourceStrings::StringListManager::GetSharedInstance().GetString("CONST_STR_GIZMO_MYACCOUNT_UC", "");
        OpenInGizmo(url, title, kDefaultSettings, "PLXGotURL");
    } else {
        xShowURL(url);
    }
}

void URLDispatcher::PLXFailedURL(msgcoord::Message const& message)
{
    if (message.ArgumentCount() < 1) {
        log.Info("PLXGotURL: Invalid number of message arguments.");
        return;
    }
    // The first argument is a fault and not a page, so a failure ends whichever page is pending.
    if (m_pendingPage.empty())
        return;
    std::string fault;
    message.GetArgument(fault, 0);
    m_pendingPage.clear();
    Post("LoadingView.Close");
    ShowPortalError(fault);
}

// Faults other than PLXUnavailableFault, including the empty one from PLXGotURL, show the general
// address error.
void URLDispatcher::ShowPortalError(std::string const& fault)
{
    if (!m_services.showNotice)
        return;
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    std::string const caption = strings.GetString("CONST_PLX_PORTAL_ERROR_TITLE", "");
    std::string const text = strings.GetString(
        fault == "PLXUnavailableFault" ? "CONST_PLX_PORTAL_UNAVAILABLE" : "CONST_PLX_PORTAL_URL_ERROR", "");
    m_services.showNotice(caption, text);
}

void URLDispatcher::CheckGizmoAlive()
{
    if (m_browserProcess == 0)
        return;
    int alive = 0;
    // A process that cannot be asked about is not waited for either.
    if (xIsProcessAlive(m_browserProcess, alive) && alive)
        return;
    // Clearing the id and stopping the timer keep the closing message from being posted again for
    // the same window.
    Post("Dadur.Closed");
    m_browserProcess = 0;
    m_watchTimer.Stop();
}

} // namespace hubframe
