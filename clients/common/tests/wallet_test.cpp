/*
 * Checks how a player's wallet asks for balances, transfers and page URLs, and how it turns the
 * answers into balances, limits and messages. Most tests run a session against the user process
 * double: Exchange sends a request, waits until the double has recorded it, pushes an answer and
 * returns the session's messages. Others build a WalletPlayer on a bare TestConnection and feed it
 * answer text through Read, without any traffic. Both ways rest on the same state: back-office
 * figures with their rate, casino figures, buy-in limits and the transfer-max flag. Configure
 * replaces the former settings as a whole, so a setting left out of a later call is off again.
 */
#include "sessionfixture.h"

#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

namespace {

using common::RequestKind;
using sessionfixture::Items;
using sessionfixture::TestConnection;

// Opens protected parts of the player to the tests, so that they can set game state and read
// answers without a server.
class WalletPlayer : public common::Player {
public:
    explicit WalletPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
    // What the game start sets.
    void StartedGame(int32_t gameId, int32_t tournamentId)
    {
        m_plxCurrentGameId = gameId;
        m_lastStartTournamentId = tournamentId;
    }
    // Feeds an answer text straight to the balance reader. It gives false when the text cannot be
    // imported or when the reader rejects it, for example for a rate of 0. The two flags choose
    // which parts the answer has to be read for.
    bool Read(std::string const& text, bool readAccount = true, bool readInfo = true)
    {
        CKCBL answer;
        return answer.Import(text.c_str(), -1) && PLXReadBalanceInfoResponse(answer, readAccount, readInfo);
    }
};

// Cuts instead of rounding, so 6.6667 gives 6.66 at two decimals. Tests that care about how an
// amount was rounded ask for 4 or 10 decimals.
std::string Text(xmoney const& amount, int32_t decimals = 2)
{
    return amount.ToString(-1, decimals, xmoney::ROUND_TRUNCATE);
}

// A full balance answer: back office 10 and bonus 1 at 1.5, casino 5 and 1.
std::string const kBalances = "PLX.AccountBalance = 10, 1\nPLX.CasinoBalance = 5, 1\nPLX.BalanceInfo = EUR, GBP, 1.5\n"
                              "PLX.BuyinLimits = 2, -1\nPLX.MaxBuyIn = 1\n";

class WalletTest : public sessionfixture::SessionFixture<WalletPlayer> {
protected:
    // Sends with `request`, lets the user process see it, answers with
    // `answer` (nothing when empty) and gives the session's messages once
    // `expected` have come.
    std::vector<std::string> Exchange(
        std::function<bool()> const& request, char const* item, std::string const& answer, size_t expected)
    {
        // The count taken before the request tells a new packet from earlier ones with the same
        // item, so the answer is not pushed before the request has arrived.
        size_t const before = RequestsHolding(item).size();
        m_messages.Clear();
        // EXPECT is used here because ASSERT returns without a value and cannot stand in a
        // function that returns a list.
        EXPECT_TRUE(request()) << item;
        EXPECT_TRUE(Run([&] { return RequestsHolding(item).size() > before; })) << item;
        if (!answer.empty())
            m_user->Push(answer);
        // The outcome of the wait is not checked: with too few messages the returned list is short
        // and the caller's comparison fails. The five passes after it let a surplus message show
        // up as well.
        Run([&] { return SessionMessages().size() >= expected; });
        Passes(5);
        return SessionMessages();
    }
    void StartPlx(std::string const& configuration = "")
    {
        Configure("PLX_CLIENT = 1\n" + configuration);
        Start();
    }
};

using Messages = std::vector<std::string>;

} // namespace

TEST_F(WalletTest, PlxBalanceAnswersBecomeTheLobbyBalancesAndTheRefreshButtonAsksForLess)
{
    StartPlx("PLX_LOBBY_BALANCE_SHOW_REFRESH_BUTTON = 1\n");
    WalletPlayer& player = *m_player;
    // Builds a request with or without force, so that the same call can be handed to Exchange
    // three times below.
    auto const request
        = [&player](bool force) { return [&player, force] { return player.RequestBalanceInfo(force, false); }; };

    EXPECT_EQ(Exchange(request(false), "PLXGetBalanceInfo", "PLXGetBalanceInfo = OK\n" + kBalances, 2),
        (Messages { "Player.GetBalanceInfo.Success", "Player.Balance.Updated 7.33" }));
    // Nothing is known yet, so both flags go out as TRUE, followed by game id 0.
    EXPECT_EQ(LastRequest("PLXGetBalanceInfo"), (Items { { "PLXGetBalanceInfo", "TRUE", "TRUE", "0" } }));
    // Back-office figures divided by 1.5, each rounded half up to 4 decimals.
    EXPECT_EQ(Text(player.GetAccountBalance(), 10), "6.6667000000");
    EXPECT_EQ(Text(player.GetBonusBalance(), 10), "0.6667000000");
    // The parts are rounded before they are added: 6.6667 + 0.6667 = 7.3334. Adding first would
    // give 11 / 1.5 = 7.3333.
    EXPECT_EQ(Text(player.GetTotalBalance(), 10), "7.3334000000");
    EXPECT_TRUE(player.IsPLXBalanceComplete());
    EXPECT_EQ(player.GetBackOfficeCurrency(), "GBP");
    EXPECT_EQ(player.GetGameServerCurrency(), "EUR");
    // The chips are the two casino figures together, 5 + 1, and are not divided by the rate.
    EXPECT_EQ(Text(player.GetChips()), "6.00");
    EXPECT_EQ(Text(player.GetMinimumBuyIn()), "2.00");
    // The limits were 2 and -1, and -1 as the upper one means that there is no maximum.
    EXPECT_FALSE(player.HasMaxGameBalance());
    bool maxAtBuyIn = false;
    // The return value says whether the setting is known at all; the setting itself comes back in
    // the argument.
    EXPECT_TRUE(player.GetTransferMaxAtBuyIn(maxAtBuyIn) && maxAtBuyIn);

    // Complete, the refresh button asks for the casino part only, unless forced.
    EXPECT_EQ(Exchange(request(false), "PLXGetBalanceInfo",
                  "PLXGetBalanceInfo = OK\nPLX.CasinoBalance = 7, 1\nPLX.BuyinLimits = 2, -1\n", 2),
        (Messages { "Player.GetBalanceInfo.Success", "Player.Balance.Updated 7.33" }));
    EXPECT_EQ(LastRequest("PLXGetBalanceInfo"), (Items { { "PLXGetBalanceInfo", "FALSE", "FALSE", "0" } }));
    // The new casino figures give 7 + 1 chips, while the lobby balance stays at 7.33 because it is
    // made from the back-office figures kept from the first answer.
    EXPECT_EQ(Text(player.GetChips()), "8.00");
    EXPECT_TRUE(player.IsPLXBalanceComplete());
    EXPECT_EQ(Exchange(request(true), "PLXGetBalanceInfo", "PLXGetBalanceInfo = BUSY\n", 1),
        (Messages { "Player.GetBalanceInfo.Failed" }));
    // Force asks for the account figures again, but the third field stays FALSE because that part
    // is already known.
    EXPECT_EQ(LastRequest("PLXGetBalanceInfo"), (Items { { "PLXGetBalanceInfo", "TRUE", "FALSE", "0" } }));
}

TEST_F(WalletTest, PlainBalanceAnswersAndThePlainFormsPlaceInTheFlagQueue)
{
    Start();
    WalletPlayer& player = *m_player;
    auto const plain = [&player] { return player.RequestBalanceInfo(false, false); };
    // Without PLX_CLIENT the same call sends the plain request. Its answer gives the total, the
    // bonus and the account balance in this order.
    EXPECT_EQ(Exchange(plain, "BalanceInfo", "BalanceInfo\nSuccess = 10.5, 2, 8.5\n", 2),
        (Messages { "Player.GetBalanceInfo.Success", "Player.Balance.Updated 10.50" }));
    EXPECT_EQ(LastRequest("BalanceInfo"), (Items { { "BalanceInfo" } }));
    EXPECT_EQ(Text(player.GetBonusBalance()), "2.00");
    EXPECT_EQ(Text(player.GetAccountBalance()), "8.50");
    // An answer without a Success item counts as a failure.
    EXPECT_EQ(Exchange(plain, "BalanceInfo", "BalanceInfo\n", 1), (Messages { "Player.GetBalanceInfo.Failed" }));

    // A PLX client asking in plain form queues its (clear) flag too: the next
    // PLX answer is read with it, so without the back-office part.
    Configure("PLX_CLIENT = 1\n");
    EXPECT_EQ(Exchange([&player] { return player.RequestBalanceInfo(true, true); }, "BalanceInfo",
                  "BalanceInfo\nSuccess = 1, 0, 1\n", 2)
                  .front(),
        "Player.GetBalanceInfo.Success");
    // The answer has no back-office part and is still accepted, because the flag at the front of
    // the queue is the one left by the plain request. No rate has been read by then, so the
    // balance stays incomplete.
    EXPECT_EQ(Exchange([&player] { return player.PLXGetBalanceInfo(0, true); }, "PLXGetBalanceInfo",
                  "PLXGetBalanceInfo = OK\nPLX.CasinoBalance = 5, 1\nPLX.BuyinLimits = 2, -1\n", 1),
        (Messages { "PLX.BalanceInfoUpdated" }));
    EXPECT_FALSE(player.IsPLXBalanceComplete());
}

TEST_F(WalletTest, TwoBalanceRequestsWithin100MsSendOneAndTheGameBonusIsHeld)
{
    StartPlx("PLX_LOBBY_BALANCE_SHOW_REFRESH_BUTTON = 1\n");
    WalletPlayer& player = *m_player;
    // Both calls run inside one request function, so no pass comes between them. The second call
    // sends nothing, yet its game id takes over at once. The empty answer and the 0 expected
    // messages let the test look at this state before anything is answered.
    EXPECT_EQ(Exchange(
                  [&player] {
                      bool const first = player.PLXGetBalanceInfo(5, true);
                      bool const second = player.PLXGetBalanceInfo(7, false);
                      EXPECT_EQ(player.GetRequestedGameId(), 7); // already replaced
                      return first && second;
                  },
                  "PLXGetBalanceInfo", "", 0),
        Messages {});
    EXPECT_EQ(RequestsHolding("PLXGetBalanceInfo").size(), 1u);
    // The packet sent still names game 5, although the wallet already holds 7 as the requested
    // game.
    EXPECT_EQ(LastRequest("PLXGetBalanceInfo"), (Items { { "PLXGetBalanceInfo", "TRUE", "TRUE", "5" } }));

    m_messages.Clear();
    m_user->Push("PLXGetBalanceInfo = OK\n" + kBalances);
    // The answer is pushed by hand here, as Exchange was told to send none.
    ASSERT_TRUE(Run([this] { return SessionMessages().size() >= 2; }));
    // The bonus read is game 7's; the general one stays what it was.
    EXPECT_EQ(SessionMessages(), (Messages { "PLX.BalanceInfoUpdated", "Player.Balance.Updated 6.66" }));
    EXPECT_EQ(player.GetHeldGameId(), 7);
    // The game's bonus is kept as the answer gave it, not divided by the rate.
    EXPECT_EQ(Text(player.GetBackOfficeBonus()), "1.00");
    EXPECT_EQ(Text(player.GetBonusBalance()), "0.00");
}

TEST_F(WalletTest, GameBalanceTransfersAndPageUrls)
{
    StartPlx("PLX_SHOW_GAME_SESSION_IN_HISTORY = 1\n");
    WalletPlayer& player = *m_player;
    // Game 9 is the id that must appear behind the transfer id T-1 below.
    player.StartedGame(9, 0);
    xmoney const amount("12.5");
    // One request with the item it is sent under, the answer to it and the exact messages that
    // must follow. The number of messages is also what Exchange waits for.
    struct Row {
        char const* name;
        std::function<bool()> request;
        char const* item;
        std::string answer;
        Messages messages;
    };
    // The casino figures add up to 25, the balance expected after each transfer that succeeds.
    std::string const casino = "PLX.AccountBalance = 10, 1\nPLX.CasinoBalance = 20, 5\n";
    // An OK alone is not enough. A transfer into the game also needs the buy-in limits and a
    // transfer out needs the casino balance; without them the outcome is TransferFailed, even
    // though the message still carries the OK. In the refused row the quotes keep the text with a
    // blank in it as one value.
    Row const rows[] = {
        { "game balance", [&] { return player.PLXGetGameBalance(4); }, "PLXGetGameBalance",
            "PLXGetGameBalance = OK\nBalance = 3.5, 1, 0.25\n", { "PLX.GameBalance 3.50 1.00 0.25" } },
        { "game balance without Balance", [&] { return player.PLXGetGameBalance(4); }, "PLXGetGameBalance",
            "PLXGetGameBalance = OK\n", { "PLX.GameBalanceFailed OK" } },
        { "into the game", [&] { return player.PLXTransferToGameSession(amount); }, "PLXTransferToGameSession",
            "PLXTransferToGameSession = OK, fine, T-1\n" + casino + "PLX.BuyinLimits = 2, -1\n",
            { "Player.Balance.Updated 25.00", "PLX.TransferDone", "GameExecuter.ZKTTransferId T-1 9" } },
        { "into the game without limits", [&] { return player.PLXTransferToGameSession(amount); },
            "PLXTransferToGameSession", "PLXTransferToGameSession = OK, fine, T-1\n" + casino,
            { "PLX.TransferFailed OK fine" } },
        { "into the game refused", [&] { return player.PLXTransferToGameSession(amount); }, "PLXTransferToGameSession",
            "PLXTransferToGameSession = NOFUNDS, \"no money\"\n", { "PLX.TransferFailed NOFUNDS no money" } },
        { "out of the game", [&] { return player.PLXTransferFromGameSession(amount); }, "PLXTransferFromGameSession",
            "PLXTransferFromGameSession = OK\n" + casino, { "Player.Balance.Updated 25.00", "PLX.TransferDone" } },
        { "out of the game without the casino part", [&] { return player.PLXTransferFromGameSession(amount); },
            "PLXTransferFromGameSession", "PLXTransferFromGameSession = OK\nPLX.AccountBalance = 10, 1\n",
            { "PLX.TransferFailed OK" } },
        { "session URL", [&] { return player.PLXGetSessionURL("CASHIER"); }, "PLXGetSessionURL",
            "PLXGetSessionURL = OK, https://pay/, tok\n", { "PLX.SessionURL https://pay/ tok" } },
        { "URL refused", [&] { return player.PLXGetURL("HELP"); }, "PLXGetURL", "PLXGetURL = DENIED\n",
            { "PLX.URLFailed DENIED" } },
    };
    for (Row const& row : rows) {
        // A row can leave the balance incomplete, so each one starts again from a full answer and
        // does not depend on the rows before it.
        ASSERT_TRUE(player.Read(kBalances)) << row.name; // complete before each row
        EXPECT_EQ(Exchange(row.request, row.item, row.answer, row.messages.size()), row.messages) << row.name;
    }
    EXPECT_EQ(LastRequest("PLXGetGameBalance"), (Items { { "PLXGetGameBalance", "4" } }));
    // LastRequest gives the latest packet, and the rows for one transfer direction all send the
    // same amount.
    EXPECT_EQ(LastRequest("PLXTransferToGameSession"), (Items { { "PLXTransferToGameSession", "12.5" } }));
    EXPECT_EQ(LastRequest("PLXTransferFromGameSession"), (Items { { "PLXTransferFromGameSession", "12.5" } }));
    EXPECT_EQ(LastRequest("PLXGetSessionURL"), (Items { { "PLXGetSessionURL", "CASHIER", "en" } }));
    EXPECT_EQ(LastRequest("PLXGetURL"), (Items { { "PLXGetURL", "HELP", "en", "", "" } }));
}

TEST_F(WalletTest, TheEndOfAGameSessionIsAlwaysReported)
{
    StartPlx("PLX_SHOW_GAME_SESSION_IN_HISTORY = 1\n");
    WalletPlayer& player = *m_player;
    // The pushed items below carry no rate, so the one read here is what turns 10 and 1 into 7.33.
    ASSERT_TRUE(player.Read(kBalances));
    // The end of a session is reported with balances and without them; the second round covers an
    // answer that has no items.
    for (std::string const& items :
        { std::string("PLX.AccountBalance = 10, 1\nPLX.CasinoBalance = 5, 1\n"), std::string() }) {
        player.StartedGame(9, 0);
        m_messages.Clear();
        ASSERT_TRUE(player.PLXWaitForEndGameSession(false));
        // The current game is reset when the wait begins, not when the answer comes. That is why
        // the ZKTTransferId message at the end carries no id.
        EXPECT_EQ(player.GetPlxCurrentGameId(), 0);
        EXPECT_TRUE(player.PLXWaitForEndGameSession(false)); // already waiting
        // The user process sends this on its own, so it is pushed directly and not through
        // Exchange.
        m_user->Push("PLXEndGameSession\n" + items);
        size_t const expected = items.empty() ? 2 : 3;
        ASSERT_TRUE(Run([&] { return SessionMessages().size() >= expected; }));
        Messages const tail { "PLX.EndGameSessionReceived", "GameExecuter.ZKTTransferId" };
        Messages const messages = SessionMessages();
        // Taking the last two messages relies on the wait above, which ends the test early if
        // fewer than two have come.
        EXPECT_EQ(Messages(messages.end() - 2, messages.end()), tail);
        if (!items.empty()) {
            EXPECT_EQ(SessionMessages().front(), "Player.Balance.Updated 7.33");
        }
        // The wait must be over here, or the next round would find it still running and not start
        // a new one.
        EXPECT_FALSE(player.IsWaiting(RequestKind::PLXEndGameSession));
    }
    // Already ended: nothing to wait for.
    player.StartedGame(9, 0);
    ASSERT_TRUE(player.PLXWaitForEndGameSession(true));
    EXPECT_EQ(player.GetPlxCurrentGameId(), 0);
    EXPECT_FALSE(player.IsWaiting(RequestKind::PLXEndGameSession));
}

TEST_F(WalletTest, TransferMaxAtBuyInIsReadOnceAndSet)
{
    // No balance answer is read in this test, because its MaxBuyIn item would already make the
    // setting known.
    StartPlx();
    WalletPlayer& player = *m_player;
    EXPECT_EQ(Exchange([&player] { return player.PLXGetTransferMaxBuyIn(); }, "PLXGetTransferMaxBuyIn",
                  "PLXGetTransferMaxBuyIn = 1, 0\n", 1),
        (Messages { "PLX.TransferMaxBuyIn 0" }));
    EXPECT_EQ(LastRequest("PLXGetTransferMaxBuyIn"), (Items { { "PLXGetTransferMaxBuyIn" } }));
    m_messages.Clear();
    EXPECT_TRUE(player.PLXGetTransferMaxBuyIn()); // known: answered at once
    Passes(10);
    EXPECT_EQ(SessionMessages(), (Messages { "PLX.TransferMaxBuyIn 0" }));
    // Still one packet, so the second call was answered from the stored value.
    EXPECT_EQ(RequestsHolding("PLXGetTransferMaxBuyIn").size(), 1u);

    EXPECT_EQ(Exchange([&player] { return player.PLXSetTransferMaxBuyIn(true); }, "PLXSetTransferMaxBuyIn",
                  "PLXSetTransferMaxBuyIn = 1, 1\n", 1),
        (Messages { "PLX.SetTransferMaxBuyInSuccess" }));
    EXPECT_EQ(LastRequest("PLXSetTransferMaxBuyIn"), (Items { { "PLXSetTransferMaxBuyIn", "TRUE" } }));
    bool value = false;
    EXPECT_TRUE(player.GetTransferMaxAtBuyIn(value) && value);
    EXPECT_EQ(Exchange([&player] { return player.PLXSetTransferMaxBuyIn(false); }, "PLXSetTransferMaxBuyIn",
                  "PLXSetTransferMaxBuyIn = 0, 0\n", 1),
        (Messages { "PLX.SetTransferMaxBuyInFailed" }));
    // After a refused change the setting counts as unknown; the earlier value on is not kept.
    EXPECT_FALSE(player.GetTransferMaxAtBuyIn(value));
}

TEST_F(WalletTest, LoggedOutRequestsSendNothing)
{
    // The sink is created before the player, so that it catches the log lines of all the calls
    // below.
    ox::log::CaptureSink sink;
    TestConnection connection;
    WalletPlayer player(connection);
    EXPECT_FALSE(player.PLXGetGameBalance(1));
    EXPECT_FALSE(player.PLXTransferToGameSession(xmoney(1)));
    EXPECT_FALSE(player.PLXWaitForEndGameSession(false));
    EXPECT_FALSE(player.PLXGetBalanceInfo(0, true));
    EXPECT_FALSE(player.RefreshBalance());
    // A call without a login returns false and leaves its reason in the log, under its own name.
    EXPECT_TRUE(sink.Contains("PLXGetGameBalance(): not logged in"));
    // No login check, but no info node either.
    EXPECT_FALSE(player.RequestBalanceInfo(true, true));
    EXPECT_TRUE(sink.Contains("RequestBalanceInfo(): infoNode for connection is not created"));
}

TEST_F(WalletTest, LobbyBalancesNeedACompleteAnswerAndARateAboveZero)
{
    Configure("PLX_CLIENT = 1\n");
    TestConnection connection;
    WalletPlayer player(connection);
    // Nothing has been read yet, so neither the back-office figures (true) nor the casino figures
    // (false) can be shown, and no message goes out.
    EXPECT_FALSE(player.PLXUpdateLobbyBalance(true));
    EXPECT_FALSE(player.PLXUpdateLobbyBalance(false));
    Pass();
    EXPECT_TRUE(SessionMessages().empty());
    EXPECT_EQ(player.GetTotalBalance(), xmoney());

    ASSERT_TRUE(player.Read(kBalances));
    EXPECT_TRUE(player.PLXUpdateLobbyBalance(false)); // casino figures as they are
    // Casino figures 5 + 1, with no rate applied.
    EXPECT_EQ(Text(player.GetTotalBalance()), "6.00");
    EXPECT_EQ(Text(player.GetAccountBalance()), "5.00");
    // During an instant game the balances are still updated, here to 7.3334, but the lobby is not
    // told.
    player.SetPlayingInstantGame(true);
    EXPECT_TRUE(player.PLXUpdateLobbyBalance(true));
    EXPECT_EQ(Text(player.GetTotalBalance(), 4), "7.3334");
    Pass();
    EXPECT_EQ(SessionMessages(), (Messages { "Player.Balance.Updated 6.00" })); // none during the instant game
    player.SetPlayingInstantGame(false);

    // A rate of 0 or less: incomplete, and nothing divides by it.
    for (char const* rate : { "0", "-2" }) {
        // A complete answer comes first, so the check for incomplete below proves that the bad
        // rate took the state back.
        ASSERT_TRUE(player.Read(kBalances));
        std::string text = kBalances;
        // The text 1.5 occurs once in the answer, as the rate, so no other figure is touched.
        text.replace(text.find("1.5"), 3, rate);
        EXPECT_FALSE(player.Read(text)) << rate;
        EXPECT_FALSE(player.IsPLXBalanceComplete());
        EXPECT_FALSE(player.PLXUpdateLobbyBalance(true));
        EXPECT_EQ(player.GetMaxTransferToGame(), xmoney());
    }
}

TEST_F(WalletTest, ReservedAmountAndBuyInLimits)
{
    Configure("PLX_CLIENT = 1\nPLX_CASHIER_RESERVE_AMOUNT = 1\nMINI_CASHIER_MIN_BUY_CHIPS_AMOUNT = 0.5\n");
    TestConnection connection;
    WalletPlayer player(connection);

    // Limits of a buy-in.
    EXPECT_EQ(player.GetMaxTransferToGame(), xmoney()); // incomplete
    EXPECT_EQ(Text(player.GetMiniCashierMinBuyChipsAmount()), "0.50");
    std::string withMax = kBalances;
    // Puts a maximum of 100 in place of the -1. The amount to transfer is then bounded by this
    // limit, not by the 7.33 in the account.
    withMax.replace(withMax.find("2, -1"), 5, "2, 100");
    ASSERT_TRUE(player.Read(withMax));
    EXPECT_EQ(Text(player.GetMiniCashierMinBuyChipsAmount()), "2.00");
    player.SetPlayingInstantGame(true);
    // What is already in the instant game counts against the maximum: 100 - 30 = 70.
    player.AddFundsToInstantGame(xmoney(30));
    EXPECT_EQ(Text(player.GetMaxTransferToGame()), "70.00");
    player.SetPlayingInstantGame(false);
    EXPECT_EQ(Text(player.GetMaxTransferToGame()), "100.00");
    ASSERT_TRUE(player.Read(kBalances));
    // With no maximum the whole account is the bound. The sum is formed before the division, hence
    // 7.3333 and not the 7.3334 of the lobby total.
    EXPECT_EQ(Text(player.GetMaxTransferToGame(), 10), "7.3333000000"); // (10 + 1) / 1.5, rounded

    // Reducing stops at 0; reserve-all is not reduced.
    player.SetPlxReservedAmount(xmoney(20));
    player.ReducePlxReservedAmount(xmoney(25));
    EXPECT_EQ(player.GetPlxReservedAmount(), xmoney());
    player.SetPlxReserveAll();
    // The value -1 marks reserve-all and is not an amount; taking 5 from it must not give -6.
    player.ReducePlxReservedAmount(xmoney(5));
    EXPECT_EQ(player.GetPlxReservedAmount(), xmoney(-1));
    EXPECT_FALSE(player.HasPlxReservedAmount());

    // The six rules of the effective reserved amount, first that applies.
    player.SetPlxReservedAmount(xmoney(15));
    EXPECT_EQ(Text(player.GetPlxEffectiveReservedAmount(false)), "15.00"); // 2: set
    player.SetPlxReserveAll();
    player.StartedGame(9, 0);
    player.SetPlayingInstantGame(true);
    EXPECT_EQ(player.GetPlxEffectiveReservedAmount(false), xmoney(-1)); // 3: instant game in a PLX game
    player.SetPlayingInstantGame(false);
    // The casino figures 5 + 1 from the last answer that was read.
    EXPECT_EQ(Text(player.GetPlxEffectiveReservedAmount(false)), "6.00"); // 4: the chips
    EXPECT_EQ(Text(player.GetPlxEffectiveReservedAmount(true), 4), "7.3333"); // 5: (1 + 10) / 1.5, cut
    player.StartedGame(0, 0);
    player.SetPlayingInstantGame(true);
    EXPECT_EQ(player.GetPlxEffectiveReservedAmount(true), xmoney(-1)); // 6
    player.SetPlayingInstantGame(false);
    // Leaving out PLX_CASHIER_RESERVE_AMOUNT switches the reserve off.
    Configure("PLX_CLIENT = 1\n");
    EXPECT_EQ(player.GetPlxEffectiveReservedAmount(true), xmoney(-1)); // 1: not using
    player.SetPlxReservedAmount(xmoney(3)); // ignored while not using
    EXPECT_EQ(player.GetPlxReservedAmount(), xmoney(-1));

    // Updated only outside tournaments and while transfer-max is known to be off.
    Configure("PLX_CLIENT = 1\nPLX_CASHIER_RESERVE_AMOUNT = 1\n");
    player.UpdatePlxReservedAmount(xmoney(4)); // known and on (the answer said 1)
    EXPECT_EQ(player.GetPlxReservedAmount(), xmoney(-1));
    std::string off = kBalances;
    off.replace(off.find("MaxBuyIn = 1"), 12, "MaxBuyIn = 0");
    ASSERT_TRUE(player.Read(off));
    // Transfer-max is off by now, so tournament 5 alone must hold the update back.
    player.StartedGame(0, 5);
    player.UpdatePlxReservedAmount(xmoney(4));
    EXPECT_EQ(player.GetPlxReservedAmount(), xmoney(-1));
    player.StartedGame(0, 0);
    player.UpdatePlxReservedAmount(xmoney(4));
    EXPECT_EQ(Text(player.GetPlxReservedAmount()), "4.00");
}

TEST_F(WalletTest, TransferIdsReachTheGameHistoryOnlyWhenItShowsSessions)
{
    TestConnection connection;
    WalletPlayer player(connection);
    player.StartedGame(9, 0);
    // Without the history setting T-1 must leave no message; the full list compared at the end
    // would show it.
    Configure("PLX_CLIENT = 1\n");
    player.UpdateZktTransferId("T-1", "");
    Configure("PLX_CLIENT = 1\nPLX_SHOW_GAME_SESSION_IN_HISTORY = 1\n");
    player.UpdateZktTransferId("T-2", "");
    player.UpdateZktTransferId("T-3", "extra");
    // A blank or empty id gives the bare message, without the game id and without the extra text.
    player.UpdateZktTransferId(" ", "extra");
    player.UpdateZktTransferId("", "");
    // The messages are looked at after one pass for all the calls, in the order in which they were
    // posted.
    Pass();
    EXPECT_EQ(SessionMessages(),
        (Messages { "GameExecuter.ZKTTransferId T-2 9", "GameExecuter.ZKTTransferId T-3 9 extra",
            "GameExecuter.ZKTTransferId", "GameExecuter.ZKTTransferId" }));
}
