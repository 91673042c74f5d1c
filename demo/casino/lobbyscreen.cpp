/*
 * Shows a lobby window with the installed games and a line of news. The window is built on the
 * first show message and reused for later ones. Message and tournament counts arrive in their own
 * messages, possibly before the window exists, so they are stored and written out once it does.
 * Showing the lobby also requests the tournaments when a server is connected, and that answer
 * refreshes the news line.
 */
#include "lobbyscreen.h"

#include "common/business/gamelist/gamelist.h"
#include "common/business/notewire/notewiremessages.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/connection/connection.h"
#include "common/tournament/tournamentbusinessmessages.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/strings/stringlistmanager.h"

namespace casinohost {

namespace {
    ox::log::Log const log("casino.lobbyscreen");
    constexpr int32_t kHidden = 5;

    std::string Text(std::string const& key)
    {
        return ResourceStrings::StringListManager::GetSharedInstance().GetString(key, "");
    }

    // The text of `key` (or `fallback`) with its first "%d" replaced by
    // `count`. The text comes from a resource file: it is never a format.
    std::string Counted(char const* key, char const* fallback, int64_t count)
    {
        std::string text = Text(key);
        // An empty lookup counts as a missing text and selects the fallback.
        if (text.empty())
            text = fallback;
        size_t const at = text.find("%d");
        // "%d new messages" with 3 becomes "3 new messages"; a text without the mark, such as "1
        // new message", stays as it is.
        if (at != std::string::npos)
            text.replace(at, 2, std::to_string(count));
        return text;
    }
} // namespace

LobbyScreen::LobbyScreen()
    : m_subscription(std::make_unique<msgcoord::SubscriptionHookup<LobbyScreen>>(this))
{
    m_subscription->Subscribe("LobbyView.Show", &LobbyScreen::OnShow);
    m_subscription->Subscribe(common::messages::kNotewireMessageList, &LobbyScreen::OnMessageList);
    m_subscription->Subscribe(
        common::messages::kTournamentBusinessAvailableTournamentsSuccess, &LobbyScreen::OnTournaments);
}

LobbyScreen::~LobbyScreen()
{
    // The subscriptions end before the window is destroyed, so no message can reach a handler that
    // would write to it.
    m_subscription.reset();
    if (m_built)
        m_dialog.Destroy();
}

std::vector<std::string> LobbyScreen::InstalledGameNames()
{
    std::vector<std::string> names;
    CKCBLModStatus* status = CKCBLModStatus::Instance();
    for (GamestxtCFVModule const* game : common::GameList::Instance().GetGamesList()) {
        // Without a status object no game counts as installed and the list stays empty.
        if (!status || status->GetFlagForThisModule(game->GetModName()) <= GAME_UNINSTALLED)
            continue;
        // The catalogue names a game by a string key or by plain text.
        std::string const shown = game->GetShowName();
        std::string const text = Text(shown);
        names.push_back(text.empty() ? shown : text);
    }
    return names;
}

// A negative number means the count is not known, and its part is left out. With the fallback
// texts, 2 and 1 give "2 new messages  |  1 tournament", -1 and 3 give "3 tournaments", and -1 for
// both gives an empty line.
std::string LobbyScreen::NewsLine(int64_t unreadMessages, int64_t tournaments)
{
    std::string line;
    if (unreadMessages == 0)
        line = Counted("CONST_LOBBY_NO_NEW_MESSAGES", "No new messages", 0);
    else if (unreadMessages == 1)
        line = Counted("CONST_LOBBY_NEW_MESSAGE", "1 new message", 1);
    else if (unreadMessages > 1)
        line = Counted("CONST_LOBBY_NEW_MESSAGES", "%d new messages", unreadMessages);
    if (tournaments >= 0) {
        if (!line.empty())
            line += "  |  ";
        line += tournaments == 1 ? Counted("CONST_LOBBY_TOURNAMENT", "1 tournament", 1)
                                 : Counted("CONST_LOBBY_TOURNAMENTS", "%d tournaments", tournaments);
    }
    return line;
}

// "Notewire.MessageList <total> <unread> ...": only the count is shown.
void LobbyScreen::OnMessageList(std::list<std::string> const& arguments)
{
    int64_t unread = 0;
    // Index 1 is the second argument, the unread count. If it is absent or negative, the count
    // shown so far stays.
    if (!msgcoord::Message::GetArgument(unread, arguments, 1) || unread < 0)
        return;
    m_unreadMessages = unread;
    ShowNews();
}

void LobbyScreen::OnTournaments(std::list<std::string> const&)
{
    // The message only signals that the list is ready; the number is taken from the tournament
    // object.
    m_tournaments = int64_t(common::TournamentBusiness::Instance().GetTournaments().size());
    ShowNews();
}

void LobbyScreen::ShowNews()
{
    if (m_built)
        m_dialog.SetText(kNewsId, NewsLine(m_unreadMessages, m_tournaments));
}

bool LobbyScreen::Build()
{
    if (!m_resources.Load(kResourceFile))
        return log.Error("Build: Failed to load %s", kResourceFile);
    if (!m_dialog.Create(&m_resources, kWindowId, nullptr, 0, this))
        return log.Error("Build: Failed to create window %d of %s", int(kWindowId), kResourceFile);
    // Set after both steps have succeeded, so a failed build is tried again at the next show
    // message.
    m_built = true;
    return true;
}

void LobbyScreen::OnShow(std::list<std::string> const&)
{
    if (!m_built && !Build())
        return;
    std::string const title = Text("CONST_CONFIG_CASINO_APPNAME");
    if (!title.empty())
        m_dialog.SetText(kTitleId, title);
    std::vector<std::string> const names = InstalledGameNames();
    // With two games, rows 0 and 1 get names and each later row has its three controls hidden.
    // Games beyond kGameRows are not listed.
    for (int row = 0; row < kGameRows; ++row) {
        if (row < int(names.size()))
            m_dialog.SetText(kFirstGameId + row, names[size_t(row)]);
        else
            for (int32_t first : { kFirstGameId, kFirstRowId, kFirstMarkId })
                m_dialog.SetCtrlState(first + row, kHidden);
    }
    std::string summary = Text(names.empty() ? "CONST_LOBBY_NO_GAMES" : "CONST_LOBBY_GAMES_INSTALLED");
    if (summary.empty())
        summary = names.empty() ? "No games are installed yet." : "Installed games:";
    m_dialog.SetText(kSummaryId, summary);
    // Called before the window appears, so counts that arrived earlier are already in place.
    ShowNews();
    m_dialog.ShowWindow();
    m_shown = true;
    // A lobby with a server asks for the tournaments quietly: a server that
    // does not answer leaves the band as it is, without a dialog.
    if (common::Connection::Instance().IsConnectedToAppServer())
        common::TournamentBusiness::Instance().RequestAvailableTournaments(true);
    // Sent after the window is up; a failed build returns earlier and sends nothing.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("LobbyView.Shown"));
}

} // namespace casinohost
