#pragma once

#include "common/task/statemachine.h"

#include <memory>

namespace msgcoord {
class Message;
template<typename T> class SubscriptionHookup;
}

namespace installer {

// The non-visual half of the installer: starts the client services
// (downloader, campaign key code, player session, game list), marks the base
// modules installed and queues every game module, then asks for the server
// map, connects to the application servers when it has arrived and fetches
// the country list. "Installer.Shutdown" (or the end of the presentation)
// moves it to its final step, whose Tick returns false and ends the main
// loop. Main thread only.
class InstallerBusiness {
public:
    InstallerBusiness();
    virtual ~InstallerBusiness();
    InstallerBusiness(InstallerBusiness const&) = delete;
    InstallerBusiness& operator=(InstallerBusiness const&) = delete;

    bool Init();
    // One pass: the current step, then the downloader's, the connection's
    // and the player's ticks and the tasks; false ends the main loop.
    bool Tick();
    // Makes the final step current.
    bool OnShutdown();
    void Exit();

    // Whether a network interface is up (the connection test's only source).
    static bool HasNetworkConnection();

    // The steps.
    bool Idle();
    bool CheckInternetConnection();
    bool RequestFilemap();
    bool WaitCountryList();
    bool Finished();

    // For the tests: which step is current.
    [[nodiscard]] int CurrentStep() const { return m_machine.GetCurrentStepIndex(); }

private:
    void OnRequestSuccess(msgcoord::Message const& message);
    void OnRequestFailed(msgcoord::Message const& message);
    void OnShutdownMessage(msgcoord::Message const& message);
    void OnConnectedToAppServer(msgcoord::Message const& message);
    void OnLanguageChanged(msgcoord::Message const& message);
    static void LoadCharacterConversion();

    ox2::common::StateMachine<InstallerBusiness> m_machine;
    std::unique_ptr<msgcoord::SubscriptionHookup<InstallerBusiness>> m_hookup;
    bool m_exited { false };
};

} // namespace installer
