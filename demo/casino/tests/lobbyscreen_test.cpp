// The lobby band's line from what the player-message and tournament
// services answered, with the texts of the string files or the built-in ones.
#include "lobbyscreen.h"

#include "groundwork/strings/stringlistmanager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using casinohost::LobbyScreen;

TEST(LobbyScreenNews, TellsOnlyWhatAnswered)
{
    struct Case {
        int64_t unread;
        int64_t tournaments;
        char const* line;
    } const cases[] = {
        { -1, -1, "" },
        { 0, -1, "No new messages" },
        { 1, -1, "1 new message" },
        { 12, -1, "12 new messages" },
        { -1, 0, "0 tournaments" },
        { -1, 1, "1 tournament" },
        { 3, 2, "3 new messages  |  2 tournaments" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(LobbyScreen::NewsLine(c.unread, c.tournaments), c.line) << c.unread << " " << c.tournaments;
}

TEST(LobbyScreenNews, AStringFileTextIsNeverTakenAsAFormat)
{
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    strings.Clear();
    strings.SetString("CONST_LOBBY_NEW_MESSAGES", "%s%n %d Nachrichten %d", "");
    EXPECT_EQ(LobbyScreen::NewsLine(4, -1), "%s%n 4 Nachrichten %d");
    strings.Clear();
}
