#pragma once

#include "common/task/task.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "timer/alarm/repeatabletimer.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace hubframe {

// Opens web pages for the screens, which only post messages:
//   "URL <url or key>"                     in the desktop's browser;
//   "GIZMO <url or key> <title or key> [settings file]"
//                                          in the browser-window program
//                                          "browser" of the program folder,
//                                          watched until it ends ("Dadur.Closed");
//   "HELPURL ..."                          one of the two, as configured;
//   "PLX.OpenPortalPage <page>",
//   "PLX.OpenPortalSessionPage <page>"     asks the player session for the
//                                          page's address (one page at a time),
//                                          shows the loading view meanwhile and a
//                                          message box when the portal fails.
// A key is resolved through the shared resource strings, also through a
// chain of keys. Only http and https addresses of plain URL characters are
// opened; anything else is refused with a log line. A task; main thread only.
class URLDispatcher : public common::Task {
public:
    // What the dispatcher asks of the player session and shows on screen.
    // The default constructor takes the player session and a message box.
    struct Services {
        std::function<bool(std::string const& page)> requestUrl;
        std::function<bool(std::string const& page)> requestSessionUrl;
        std::function<bool()> initNotice;
        std::function<void(std::string const& caption, std::string const& text)> showNotice;
    };

    URLDispatcher();
    explicit URLDispatcher(Services services);
    ~URLDispatcher() override;

    bool Init() override;

    // True for what may be handed to a browser: an http or https address
    // made of URL characters only (no quotes, blanks, angle brackets, ...).
    [[nodiscard]] static bool IsOpenableUrl(std::string_view url);

private:
    using Arguments = std::list<std::string>;

    [[nodiscard]] static std::string GetDynamicString(std::string const& text);

    void InvokeBrowser(Arguments const& arguments);
    void InvokeGizmo(Arguments const& arguments);
    void OpenHelpURL(Arguments const& arguments);
    void OpenPLXURL(Arguments const& arguments);
    void OpenPLXSessionURL(Arguments const& arguments);
    void PLXGotURL(msgcoord::Message const& message);
    void PLXFailedURL(msgcoord::Message const& message);
    void CheckGizmoAlive();

    void OpenPortalPage(Arguments const& arguments, bool session);
    void OpenInBrowser(std::string const& url, char const* caller);
    // Starts the browser window and watches it; without the program the page
    // opens in the desktop's browser instead.
    void OpenInGizmo(std::string const& url, std::string const& title, std::string const& settings, char const* caller);
    void ShowPortalError(std::string const& fault);

    Services m_services;
    std::string m_pendingPage;
    timer::RepeatableTimer m_watchTimer;
    // The browser window started last; 0 when none is watched.
    uint32_t m_browserProcess { 0 };
    std::unique_ptr<msgcoord::SubscriptionHookup<URLDispatcher>> m_subscription;
};

} // namespace hubframe
