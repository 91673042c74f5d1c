#include "lobbyscreen.h"

#include "common/business/gamelist/gamelist.h"
#include "common/clientupdate/kcblmodstatus.h"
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
} // namespace

LobbyScreen::LobbyScreen()
    : m_subscription(std::make_unique<msgcoord::SubscriptionHookup<LobbyScreen>>(this))
{
    m_subscription->Subscribe("LobbyView.Show", &LobbyScreen::OnShow);
}

LobbyScreen::~LobbyScreen()
{
    m_subscription.reset();
    if (m_built)
        m_dialog.Destroy();
}

std::vector<std::string> LobbyScreen::InstalledGameNames()
{
    std::vector<std::string> names;
    CKCBLModStatus* status = CKCBLModStatus::Instance();
    for (GamestxtCFVModule const* game : common::GameList::Instance().GetGamesList()) {
        if (!status || status->GetFlagForThisModule(game->GetModName()) <= GAME_UNINSTALLED)
            continue;
        // The catalogue names a game by a string key or by plain text.
        std::string const shown = game->GetShowName();
        std::string const text = Text(shown);
        names.push_back(text.empty() ? shown : text);
    }
    return names;
}

bool LobbyScreen::Build()
{
    if (!m_resources.Load(kResourceFile))
        return log.Error("Build: Failed to load %s", kResourceFile);
    if (!m_dialog.Create(&m_resources, kWindowId, nullptr, 0, this))
        return log.Error("Build: Failed to create window %d of %s", int(kWindowId), kResourceFile);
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
    m_dialog.ShowWindow();
    m_shown = true;
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("LobbyView.Shown"));
}

} // namespace casinohost
