// Recent and favourite games, and the tournament requests of the player session.
#include "common/player/player.h"

#include "common/config/configmainxrs.h"
#include "common/player/answerreading.h"
#include "common/player/playermessages.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

// Keeps the lists of recent and favourite games and sends the game and tournament requests of the
// player session. Requests go out as KCBL items through SendRequest; the waiting methods bound in
// BindGamePolls take the answers, change the lists where needed and post the result. Game lists
// arrive as numbered items, which ReadNumberedGames collects in order. The three tournament
// requests share one sender and one reader, which differ only by the item name, the message prefix
// and the special refusals they accept.
static ox::log::Log const log("common.player");

namespace common {

namespace {

    constexpr size_t kStatusSize = 1024;
    constexpr size_t kLockedLimitSize = 32;

    // Folds the letters A to Z only and leaves other characters alone, so the result does not
    // depend on the locale.
    char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    // The names "<prefix>1", "<prefix>2", ... in turn, and whether an item
    // bears the current one, ignoring case as KCBL does. The number is
    // counted up in its text and the prefix kept folded, as a thousand
    // numbered items are compared one after the other.
    class NumberedName {
    public:
        explicit NumberedName(char const* prefix)
        {
            // A prefix beyond 48 characters is cut, which keeps room for the digits in the fixed
            // array.
            for (; *prefix && m_prefixLength < kMaxPrefix; ++prefix)
                m_text[m_prefixLength++] = Lower(*prefix);
            m_text[m_prefixLength] = '1';
            m_length = m_prefixLength + 1;
            m_text[m_length] = '\0';
        }

        // The name with the prefix folded, for a search.
        [[nodiscard]] char const* Text() const { return m_text.data(); }

        [[nodiscard]] bool Names(char const* keyword) const
        {
            // An item without a keyword matches no name.
            if (!keyword)
                return false;
            // A keyword shorter than the prefix fails at its terminating zero, which equals no
            // prefix character, so nothing behind its end is read. The rest is compared exactly:
            // "Game10" and "Game01" do not pass for "Game1".
            for (size_t i = 0; i < m_prefixLength; ++i)
                if (Lower(keyword[i]) != m_text[i])
                    return false;
            // Digits have no case; the keyword may be shorter than the name.
            return std::strcmp(keyword + m_prefixLength, m_text.data() + m_prefixLength) == 0;
        }

        // Adds one to the decimal number in the text, without converting it to an integer and
        // back.
        void Next()
        {
            size_t i = m_length;
            // Nines at the end turn into zeros, and the digit before them goes up by one: "game19"
            // becomes "game10" here and "game20" below. For "game99" the loop stops at the prefix,
            // which means the number needs one more digit.
            while (i > m_prefixLength && m_text[i - 1] == '9')
                m_text[--i] = '0';
            if (i > m_prefixLength) {
                ++m_text[i - 1];
                return;
            }
            // 9...9 becomes 10...0.
            std::memmove(&m_text[m_prefixLength + 1], &m_text[m_prefixLength], m_length - m_prefixLength);
            // The shift has moved "00" one place to the right, over the terminator, so "game99"
            // becomes "game100" and a new terminator is set behind it. The regions overlap, which
            // is why memmove is used.
            m_text[m_prefixLength] = '1';
            m_text[++m_length] = '\0';
        }

    private:
        static constexpr size_t kMaxPrefix = 48;
        // The prefix comes first, then the digits up to m_length, then a terminating zero. With
        // the longest prefix of 48 characters there is room for 15 digits.
        std::array<char, kMaxPrefix + 16> m_text {};
        size_t m_prefixLength { 0 };
        size_t m_length { 0 };
    };

    // Reads "<prefix>1", "<prefix>2", ... after the answer item, walking
    // forward through the packet once, until a number is missing. The
    // numbers come in order, so the item after the last one found is looked
    // at before any search.
    void ReadNumberedGames(CKCBL& answer, char const* answerItem, char const* prefix, std::vector<int32_t>& games)
    {
        // Restart mode is switched off for the walk and set back to 1 below. The loop is left only
        // by break, so that the last call is reached on those ways out too.
        answer.RestartMode(0);
        answer.MainChunk();
        answer.FirstItem();
        if (answer.FindItem(answerItem)) {
            for (NumberedName name(prefix);; name.Next()) {
                // Steps to the item behind the last one used. If it already bears the wanted name,
                // the search is skipped; otherwise FindItem looks for the name, so unrelated items
                // in between do no harm. With 1, 2 and 4 in the packet the list ends after 2.
                answer.NextItem(0);
                int32_t id = 0;
                if (!(answer.ItemExists() && name.Names(answer.GetKeyword())) && !answer.FindItem(name.Text()))
                    break;
                // A numbered item without a readable number ends the list; the games found before
                // it are kept.
                if (!answer.GetLong(0, &id))
                    break;
                games.push_back(id);
            }
        }
        answer.RestartMode(1);
    }

    bool Contains(std::vector<int32_t> const& games, int gameId)
    {
        return std::find(games.begin(), games.end(), gameId) != games.end();
    }

} // namespace

// Ties the game and tournament requests to their waiting methods. It also binds the polls for
// reconnecting and starting games, so a caller need not do that separately.
void Player::BindGamePolls()
{
    Poll(RequestKind::RecentGames).Bind(this, &Player::WaitingForRecentGames, RequestKind::RecentGames);
    Poll(RequestKind::FavoriteGames).Bind(this, &Player::WaitingForFavoriteGames, RequestKind::FavoriteGames);
    Poll(RequestKind::AddFavoriteGames).Bind(this, &Player::WaitingForAddFavoriteGame, RequestKind::AddFavoriteGames);
    Poll(RequestKind::RemoveFavoriteGames)
        .Bind(this, &Player::WaitingForRemoveFavoriteGame, RequestKind::RemoveFavoriteGames);
    Poll(RequestKind::TournamentRegistration)
        .Bind(this, &Player::WaitingForTournamentRegistration, RequestKind::TournamentRegistration);
    Poll(RequestKind::TournamentWithdraw)
        .Bind(this, &Player::WaitingForTournamentWithdraw, RequestKind::TournamentWithdraw);
    Poll(RequestKind::TournamentRebuy).Bind(this, &Player::WaitingForTournamentRebuy, RequestKind::TournamentRebuy);
    BindReconnectPolls();
    BindGameStartPolls();
}

// ---- recent and favourite games ----

bool Player::RequestRecentGames()
{
    // The old list goes before the request is sent. Until the answer arrives, and also when
    // sending fails, it is empty except for what AddRecentGame puts in.
    m_recentGames.clear();
    int32_t const maximum = ConfigMainXrs::Instance().GetMaxRecentGames();
    return SendRequest(
        RequestKind::RecentGames, "RequestRecentGames",
        [maximum](CKCBL& items) { return items.NewItem("GetRecentPlayedGames", KLONG, maximum, KEND); },
        "RequestRecentGames(): Unable to send KCBL packet on node");
}

bool Player::RequestFavoriteGames()
{
    // Emptied before sending, so until the answer is read IsGameFavorite finds none of the former
    // favourites.
    m_favoriteGames.clear();
    int32_t const maximum = ConfigMainXrs::Instance().GetMaxFavoriteGames();
    return SendRequest(
        RequestKind::FavoriteGames, "RequestFavoriteGames",
        [maximum](CKCBL& items) { return items.NewItem("GetFavoriteGames", KLONG, maximum, KEND); },
        "RequestFavoriteGames(): Unable to send KCBL packet on node");
}

bool Player::IsGameFavorite(int gameId) const { return Contains(m_favoriteGames, gameId); }

bool Player::AddFavoriteGame(int gameId)
{
    // A game already in the list is refused with false and no message, so duplicates are not
    // requested.
    if (IsGameFavorite(gameId))
        return false;
    int32_t const maximum = ConfigMainXrs::Instance().GetMaxFavoriteGames();
    // With a maximum of 10 an eleventh game is refused. The size is compared as a signed number,
    // so a negative maximum refuses every game instead of turning into a huge limit.
    if (static_cast<int64_t>(m_favoriteGames.size()) >= maximum)
        return false;
    // The list stays as it is for now; the game is added when the server answers "OK".
    return SendRequest(
        RequestKind::AddFavoriteGames, "AddFavoriteGame",
        [gameId](CKCBL& items) { return items.NewItem("AddFavoriteGame", KLONG, int32_t { gameId }, KEND); },
        "AddFavoriteGame(): Unable to send KCBL packet on node");
}

bool Player::RemoveFavoriteGame(int gameId)
{
    auto const found = std::find(m_favoriteGames.begin(), m_favoriteGames.end(), gameId);
    if (found == m_favoriteGames.end())
        return false;
    // The request goes first and the list changes only if it could be sent. The iterator found
    // above is used afterwards, so nothing called in between may change m_favoriteGames.
    if (!SendRequest(
            RequestKind::RemoveFavoriteGames, "RemoveFavoriteGame",
            [gameId](CKCBL& items) { return items.NewItem("RemoveFavoriteGame", KLONG, int32_t { gameId }, KEND); },
            "RemoveFavoriteGame(): Unable to send KCBL packet on node"))
        return false;
    // Unlike an addition, the removal takes effect here at once and does not wait for the answer.
    m_favoriteGames.erase(found);
    return true;
}

void Player::AddRecentGame(int gameId)
{
    // A game played again moves to the front instead of appearing twice. With a maximum of 3,
    // adding 7 to 5, 7, 9 gives 7, 5, 9; adding 4 then gives 4, 7, 5 and drops the 9.
    auto const found = std::find(m_recentGames.begin(), m_recentGames.end(), gameId);
    if (found != m_recentGames.end())
        m_recentGames.erase(found);
    m_recentGames.insert(m_recentGames.begin(), gameId);
    // A negative maximum is treated as 0, which leaves the list empty. Cast directly to size_t it
    // would become a huge number and the list would never be cut.
    int32_t const maximum = std::max(ConfigMainXrs::Instance().GetMaxRecentGames(), int32_t { 0 });
    if (m_recentGames.size() > static_cast<size_t>(maximum))
        m_recentGames.resize(static_cast<size_t>(maximum));
    Post(messages::kPlayerAddRecentGameDone);
}

void Player::WaitingForRecentGames()
{
    // Done follows whenever the wait ends, also when the packet could not be taken.
    bool const waited = Poll(RequestKind::RecentGames).IsActive();
    PollInfoNode(RequestKind::RecentGames, "GetRecentPlayedGames", [this](CKCBL& answer) {
        // Cleared again because AddRecentGame may have added games since the request; the server's
        // list replaces them.
        m_recentGames.clear();
        ReadNumberedGames(answer, "GetRecentPlayedGames", "PlayedGame", m_recentGames);
    });
    // The state before and after the poll is compared, so the message is posted once, on the call
    // that ends the wait, and not on calls while it is idle or still running.
    if (waited && !Poll(RequestKind::RecentGames).IsActive())
        Post(messages::kPlayerGetRecentPlayedGamesDone);
}

void Player::WaitingForFavoriteGames()
{
    bool const waited = Poll(RequestKind::FavoriteGames).IsActive();
    PollInfoNode(RequestKind::FavoriteGames, "GetFavoriteGames", [this](CKCBL& answer) {
        m_favoriteGames.clear();
        // The numbered items are called "Game1", "Game2" and so on, unlike the "PlayedGame" items
        // of the recent games.
        ReadNumberedGames(answer, "GetFavoriteGames", "Game", m_favoriteGames);
    });
    if (waited && !Poll(RequestKind::FavoriteGames).IsActive())
        Post(messages::kPlayerGetFavoriteGamesDone);
}

void Player::WaitingForAddFavoriteGame()
{
    PollInfoNode(RequestKind::AddFavoriteGames, "AddFavoriteGame", [this](CKCBL& answer) {
        std::string status;
        int32_t gameId = 0;
        // The answer item carries the status first and the game second. Unless both can be read,
        // the list is left alone.
        if (!answer::Find(answer, "AddFavoriteGame") || !answer::Text(answer, 0, kStatusSize, status)
            || !answer.GetLong(1, &gameId))
            return;
        if (status != "OK") {
            Post(messages::kPlayerAddingFavoriteGameFailed);
            return;
        }
        // The number comes from the answer, not from the request, and joins the end of the list
        // before the message is posted.
        m_favoriteGames.push_back(gameId);
        Post(messages::kPlayerAddingFavoriteGameDone, { std::to_string(gameId) });
    });
}

// The game left the list when the request was sent, so this only reports the outcome.
void Player::WaitingForRemoveFavoriteGame()
{
    PollInfoNode(RequestKind::RemoveFavoriteGames, "RemoveFavoriteGame", [](CKCBL& answer) {
        std::string status;
        int32_t gameId = 0;
        if (!answer::Find(answer, "RemoveFavoriteGame") || !answer::Text(answer, 0, kStatusSize, status)
            || !answer.GetLong(1, &gameId))
            return;
        if (status != "OK") {
            Post(messages::kPlayerRemoveFavoriteGameFailed);
            return;
        }
        Post(messages::kPlayerRemoveFavoriteGameDone, { std::to_string(gameId) });
    });
}

// ---- tournaments ----

bool Player::SendTournamentRequest(RequestKind kind, char const* item, int32_t tournamentId, bool const* flag)
{
    if (!m_loggedIn)
        return log.Error("%s(): not logged in", item);
    // Kept in a variable because SendRequest gets only a pointer to its characters, which must
    // stay valid during the call.
    std::string const failure = std::string(item) + "(): Unable to send KCBL packet on node";
    return SendRequest(
        kind, item,
        [&](CKCBL& items) {
            return flag ? items.NewItem(item, KLONG, tournamentId, KBOOL, *flag, KEND)
                        : items.NewItem(item, KLONG, tournamentId, KEND);
        },
        failure.c_str());
}

bool Player::TournamentRegistration(int32_t tournamentId, bool flag)
{
    return SendTournamentRequest(RequestKind::TournamentRegistration, "TournamentRegistration", tournamentId, &flag);
}

bool Player::TournamentWithdraw(int32_t tournamentId)
{
    return SendTournamentRequest(RequestKind::TournamentWithdraw, "TournamentWithdraw", tournamentId, nullptr);
}

bool Player::TournamentRebuy(int32_t tournamentId, bool flag)
{
    return SendTournamentRequest(RequestKind::TournamentRebuy, "TournamentRebuy", tournamentId, &flag);
}

// Turns the answer to any of the three tournament requests into one message, named by the prefix
// and an ending. The two switches say which special refusals this request knows; a refusal that is
// not switched on ends in ".Failed" with the status as its argument.
void Player::ReadTournamentAnswer(CKCBL& answer, char const* item, char const* prefix, bool locked, bool tooMany)
{
    std::string status;
    int32_t tournamentId = 0;
    std::string text;
    // An incomplete answer is not dropped: its status becomes "unknown", which matches none of the
    // cases below and so reaches the failure message.
    if (!answer::Find(answer, item) || !answer::Text(answer, 0, kStatusSize, status)
        || !answer.GetLong(1, &tournamentId) || !answer::Text(answer, 2, kStatusSize, text))
        status = "unknown";
    std::string const name(prefix);
    if (status == "OK") {
        Post((name + ".Done").c_str(), { std::to_string(tournamentId), text });
        return;
    }
    // This search moves on to another item, so the values of the answer item had to be copied
    // before. All three limits are needed; if one is missing, the refusal is reported as a failure
    // with the status "LOCKED".
    if (locked && status == "LOCKED" && answer::Find(answer, "LockedLimits")) {
        std::string limits[3];
        if (answer::Text(answer, 0, kLockedLimitSize, limits[0]) && answer::Text(answer, 1, kLockedLimitSize, limits[1])
            && answer::Text(answer, 2, kLockedLimitSize, limits[2])) {
            Post((name + ".Locked").c_str(), { limits[0], limits[1], limits[2] });
            return;
        }
    }
    if (tooMany && status == "TOOMANYREGISTRATIONS") {
        Post((name + ".TooManyRegistrations").c_str(), { std::to_string(tournamentId) });
        return;
    }
    Post((name + ".Failed").c_str(), { status });
}

void Player::WaitingForTournamentRegistration()
{
    PollInfoNode(RequestKind::TournamentRegistration, "TournamentRegistration", [this](CKCBL& answer) {
        // Registration is the one request that can be refused both for locked limits and for too
        // many registrations.
        ReadTournamentAnswer(answer, "TournamentRegistration", messages::kPlayerTournamentRegistration, true, true);
    });
}

void Player::WaitingForTournamentWithdraw()
{
    PollInfoNode(RequestKind::TournamentWithdraw, "TournamentWithdraw", [this](CKCBL& answer) {
        // A withdrawal knows neither special refusal, so it ends in done or failed.
        ReadTournamentAnswer(answer, "TournamentWithdraw", messages::kPlayerTournamentWithdraw, false, false);
    });
}

void Player::WaitingForTournamentRebuy()
{
    PollInfoNode(RequestKind::TournamentRebuy, "TournamentRebuy", [this](CKCBL& answer) {
        // A rebuy can meet locked limits, but a status of too many registrations would be reported
        // as a plain failure.
        ReadTournamentAnswer(answer, "TournamentRebuy", messages::kPlayerTournamentRebuy, true, false);
    });
}

} // namespace common
