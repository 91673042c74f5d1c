#pragma once

#include "hubframe/business/casinoservices.h"

#include <list>
#include <memory>
#include <string>

namespace msgcoord {
template<typename T> class SubscriptionHookup;
}

namespace hubframe {

// The business object of the casino program. The program makes one, calls
// Init, then once per main-loop pass Tick (followed by the coordinator's
// ProcessQueue and the frame handler) until Tick returns false, asks
// MustRestart, and calls Exit (or destroys the object).
//
// Everything else arrives as messages: "CasinoBusiness.InitCommon" starts
// the player session and the session's lobby services, "CasinoBusiness.Init"
// the lobby services, sounds and settings; each answers ".Done" or ".Failed".
// "UserWantToQuit" is answered with exactly one of "TournamentView.Close",
// "CasinoMenu.ExitLobby", "ReturnFromGameView.Close" or "ExitCasinoView.Show"
// (after "Lobby.Init" and outside games only); the program ends when
// something answers with "Application.ShutDown" or "Application.Restart".
// "Didiru.SaveScreen <name>" writes the screen as "screenshots/<name>.png"
// of the installation (the current folder) and, once it is written, answers
// "CasinoBusiness.ScreenSaved <path>"; a name with a folder in it, and a
// "screenshots" folder that is a link, are refused. The file is made anew and
// renamed over the name, never written through what stands there.
//
// The services are reached through one CasinoServices object, whose slots
// hold the lobby services of other libraries. Exit runs its sequence once;
// a second call (the destructor after an explicit Exit) does nothing. Main
// thread only.
class CasinoBusiness {
public:
    // Over the process's real services.
    CasinoBusiness();
    // Over `services` (tests record through it).
    explicit CasinoBusiness(std::unique_ptr<business::CasinoServices> services);
    virtual ~CasinoBusiness();
    // The subscriptions belong to this object's address.
    CasinoBusiness(CasinoBusiness const&) = delete;
    CasinoBusiness& operator=(CasinoBusiness const&) = delete;

    // Loads the resource string files; false when one of the three that the
    // lobby cannot do without is missing.
    bool Init();
    // One business pass; false once after a shut-down or restart request.
    bool Tick();
    [[nodiscard]] bool MustRestart() const { return m_mustRestart; }
    void Exit();

    [[nodiscard]] business::CasinoServices& Services() { return *m_services; }

private:
    using Arguments = std::list<std::string>;

    void Subscribe();
    bool LoadSound(std::string const& path, std::string const& name);
    void PlayStartSound();
    void PlayEndSound();

    void OnInit(Arguments const& arguments);
    void OnInitCommon(Arguments const& arguments);
    void OnLobbyInit(Arguments const& arguments);
    void OnGameLobbyShow(Arguments const& arguments);
    void OnGameLobbyHide(Arguments const& arguments);
    void OnTournamentLobbyShow(Arguments const& arguments);
    void OnTournamentLobbyClose(Arguments const& arguments);
    void OnReturnFromGameShow(Arguments const& arguments);
    void OnReturnFromGameClose(Arguments const& arguments);
    void OnApplicationShutDown(Arguments const& arguments);
    void OnApplicationRestart(Arguments const& arguments);
    void OnUserWantToQuit(Arguments const& arguments);
    void OnRequestSaveScreen(Arguments const& arguments);

    std::unique_ptr<business::CasinoServices> m_services;
    bool m_quitRequested { false };
    bool m_mustRestart { false };
    bool m_tableSelectionOpen { false };
    bool m_tournamentLobbyOpen { false };
    bool m_returnFromGameOpen { false };
    bool m_lobbyInitialised { false };
    bool m_exited { false };
    std::unique_ptr<msgcoord::SubscriptionHookup<CasinoBusiness>> m_subscription;
};

} // namespace hubframe
