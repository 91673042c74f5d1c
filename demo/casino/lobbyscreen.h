#pragma once

#include "groundwork/gui/dialog.h"
#include "groundwork/resource/resdata.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msgcoord {
template<typename T> class SubscriptionHookup;
}

namespace casinohost {

// The lobby of the demo installation: the window that "xrs/gui_casino_lobby.xrs"
// describes, built and shown on "LobbyView.Show" (which the state flow in
// "xrs/config_casino_conditions.xrs" posts once the lobby services started),
// with one row per installed game of the game list, named as the catalogue
// names it. Posts "LobbyView.Shown" once it is on screen. On the band it
// tells what the player-message and tournament services answered
// ("Notewire.MessageList", "TournamentBusiness.AvailableTournaments.Success"),
// and nothing while neither answered; with a server it asks for the
// tournaments when shown. Main thread only.
class LobbyScreen {
public:
    static constexpr char const* kResourceFile = "xrs/gui_casino_lobby.xrs";
    static constexpr int32_t kWindowId = 9000;
    static constexpr int32_t kTitleId = 9001;
    static constexpr int32_t kSummaryId = 9002;
    static constexpr int32_t kNewsId = 9003;
    static constexpr int32_t kFirstGameId = 9101;
    // The row's frame and its accent mark, hidden with an unused row.
    static constexpr int32_t kFirstRowId = 9201;
    static constexpr int32_t kFirstMarkId = 9301;
    static constexpr int kGameRows = 8;

    LobbyScreen();
    ~LobbyScreen();
    LobbyScreen(LobbyScreen const&) = delete;
    LobbyScreen& operator=(LobbyScreen const&) = delete;

    [[nodiscard]] bool IsShown() const { return m_shown; }

    // The display names of the game list's games whose modules are installed,
    // in the list's order.
    [[nodiscard]] static std::vector<std::string> InstalledGameNames();
    // The band's line: the unread messages when the inbox answered (-1: it
    // did not), the tournaments when their list came (-1: it did not).
    [[nodiscard]] static std::string NewsLine(int64_t unreadMessages, int64_t tournaments);

private:
    void OnShow(std::list<std::string> const& arguments);
    void OnMessageList(std::list<std::string> const& arguments);
    void OnTournaments(std::list<std::string> const& arguments);
    void ShowNews();
    bool Build();

    CResData m_resources;
    CDialog m_dialog;
    bool m_built { false };
    bool m_shown { false };
    int64_t m_unreadMessages { -1 };
    int64_t m_tournaments { -1 };
    std::unique_ptr<msgcoord::SubscriptionHookup<LobbyScreen>> m_subscription;
};

} // namespace casinohost
