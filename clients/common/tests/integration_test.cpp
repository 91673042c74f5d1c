/*
 * Drives the player's integration requests through a session and checks both directions of the
 * traffic. A request goes out as a packet whose "XML" item holds a tree, which SentTree and Field
 * read back; an answer is built by Answer and pushed to the session's user. The player polls the
 * head of the node's queue, takes an answer whose root fits a request it is waiting for, stores
 * the fields and posts a session message. Exchange runs one such round. The last test needs no
 * answers, since page requests post their message directly.
 */
#include "sessionfixture.h"

#include "groundwork/log/capturesink.h"
#include "xml/paramio/paramio.h"

#include <gtest/gtest.h>

namespace {

using common::RequestKind;
using Messages = std::vector<std::string>;

class IntegrationPlayer : public common::Player {
public:
    explicit IntegrationPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
};

// A packet with one "XML" item holding `xml`.
std::string XmlPacket(std::string const& xml)
{
    CKCBL packet;
    packet.NewItem("XML", KSTRING, xml, KEND);
    return packet.ExportString();
}

// An integration answer: the generic part with `ok`, then `fields`.
std::string Answer(std::string const& root, int ok, std::string const& fields = "", std::string const& message = "")
{
    // The userid matters even where no test reads it, because a tree without one is not taken as
    // an answer. Answer("debitresponse", 0, "", "denied") gives a debitresponse root with ok 0,
    // the message "denied" and no further fields.
    return XmlPacket("<" + root + "><generic_response><userid>5</userid><ok>" + std::to_string(ok) + "</ok><message>"
        + message + "</message><messageid>3</messageid></generic_response>" + fields + "</" + root + ">");
}

// The tree of the "XML" item of a request packet.
ParamIO SentTree(std::string const& request)
{
    // The colon is the separator in the paths given to Field, as in
    // "integration:creditrequest:amount".
    ParamIO tree(":");
    CKCBL packet;
    // When the packet does not import or has no "XML" text, the tree stays empty and Field then
    // gives "<absent>".
    if (packet.Import(request.c_str(), -1) && packet.FindItem("XML") && packet.GetString(0))
        tree.readString(packet.GetString(0));
    return tree;
}

std::string Field(std::string const& request, char const* path)
{
    ParamIO tree = SentTree(request);
    // The value is preset so that a path missing from the tree can be told from one that is there
    // with empty text.
    std::string value = "<absent>";
    tree.read(path, value);
    return value;
}

class IntegrationTest : public sessionfixture::SessionFixture<IntegrationPlayer> {
protected:
    // Sends with `request`, answers with `answer` once it went out, and
    // gives the session's messages.
    Messages Exchange(std::function<bool()> const& request, std::string const& answer, size_t expected)
    {
        // Earlier requests stay in the list, so the wait below is for the count to grow, not for
        // the list to be non-empty.
        size_t const before = RequestsHolding("XML").size();
        m_messages.Clear();
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(request());
        EXPECT_TRUE(Run([&] { return RequestsHolding("XML").size() > before; }));
        // An empty answer means that nothing is pushed, for a caller that has already queued the
        // answers itself.
        if (!answer.empty())
            m_user->Push(answer);
        // The result is not checked here: if messages are missing, the caller's comparison shows
        // it. The extra passes afterwards give surplus messages time to appear, so that they fail
        // the comparison too.
        Run([&] { return SessionMessages().size() >= expected; });
        Passes(5);
        return SessionMessages();
    }
    // At least one request must have gone out already, since the last element of the list is
    // taken.
    std::string LastXml() const { return RequestsHolding("XML").back(); }
};

} // namespace

TEST_F(IntegrationTest, EachAnswerRootWithOkOneAndZero)
{
    // With this setting the sports book request carries a language, checked at the end of this
    // test.
    Configure("PLX_CLIENT = 1\n");
    Start();
    IntegrationPlayer& player = *m_player;
    xmoney const amount("12.5");
    std::string const balance = "<backoffice_amount>30</backoffice_amount><backoffice_withdrawable>20"
                                "</backoffice_withdrawable><backoffice_bonus>5</backoffice_bonus>"
                                "<backoffice_iso_currency>GBP</backoffice_iso_currency><exchange_ratio>2"
                                "</exchange_ratio><gameserver_iso_currency>EUR</gameserver_iso_currency>"
                                "<gameserver_amount>50</gameserver_amount><gameserver_bonus>10</gameserver_bonus>"
                                "<gameserver_withdrawable>40</gameserver_withdrawable>"
                                "<turnrequirements>7.5</turnrequirements>";
    struct Row {
        char const* name;
        // A callable, so that the loop can send the same request once for each value of ok.
        std::function<bool()> request;
        std::string root;
        std::string fields;
        char const* success;
        char const* failure;
    };
    Row const rows[] = {
        { "general info", [&] { return player.IntegrationRequestGeneralInfo(); }, "generalinfo",
            "<externaluserid>C-7</externaluserid><transfermaxatnextlogin>1</transfermaxatnextlogin>",
            "Player.IntegrationGenrealInfo.Success", "Player.IntegrationGenrealInfo.Failed" },
        { "balance", [&] { return player.IntegrationRequestBalanceInUserCurrency(); }, "balanceresp", balance,
            "Player.IntegrationBalance.Success", "Player.IntegrationBalance.Failed" },
        { "credit", [&] { return player.IntegrationRequestCredit(amount, true); }, "creditresponse",
            "<paid_bonus>2.5</paid_bonus>", "Player.IntegrationCredit.Success", "Player.IntegrationCredit.Failed" },
        { "debit", [&] { return player.IntegrationRequestDebit(amount); }, "debitresponse", "",
            "Player.IntegrationDebit.Success", "Player.IntegrationDebit.Failed" },
        { "save transfer", [&] { return player.IntegrationRequestSaveTransfer(false); }, "savetransfer", "",
            "Player.IntegrationSaveTransfer.Success", "Player.IntegrationSaveTransfer.Failed" },
        { "sports book", [&] { return player.RequestSportsBookURL("football"); }, "sportsbook",
            "<dynamic_url>https://sb/x</dynamic_url>", "SportsbookRequest.Success https://sb/x",
            "SportsbookRequest.Failed" },
    };
    for (Row const& row : rows) {
        for (int const ok : { 1, 0 }) {
            // The answer with ok 0 carries the same fields as the one with ok 1, so the values
            // checked after the loop do not depend on which of the two was read last.
            Messages const messages
                = Exchange(row.request, Answer(row.root, ok, row.fields, ok ? "fine" : "denied"), 1);
            EXPECT_EQ(messages, Messages { ok ? row.success : row.failure }) << row.name << " " << ok;
            EXPECT_EQ(player.GetIntegrationErrorMessage(), ok ? "fine" : "denied") << row.name;
        }
    }
    // Every kind keeps watching.
    for (RequestKind const kind : { RequestKind::IntegrationGeneralInfo, RequestKind::IntegrationBalanceInUserCurrency,
             RequestKind::IntegrationCredit, RequestKind::IntegrationDebit, RequestKind::IntegrationSaveTransfer,
             RequestKind::IntegrationSportsBookURL })
        EXPECT_TRUE(player.IsWaiting(kind));

    EXPECT_EQ(player.GetIntegrationCustomerId(), "C-7");
    // Cash balance is backoffice_amount, 30, while the account balance is backoffice_withdrawable,
    // 20. On the game server side, chips are the amount, 50, and the largest withdrawal is the
    // withdrawable part, 40.
    EXPECT_EQ(player.GetBackOfficeCashBalance(), xmoney(30));
    EXPECT_EQ(player.GetBackOfficeAccountBalance(), xmoney(20));
    EXPECT_EQ(player.GetBackOfficeExchangeRate(), xmoney(2));
    EXPECT_EQ(player.GetBackOfficeCurrency(), "GBP");
    EXPECT_EQ(player.GetGameServerCurrency(), "EUR");
    EXPECT_EQ(player.GetChips(), xmoney(50));
    EXPECT_EQ(player.GetMaxWithdrawal(), xmoney(40));
    EXPECT_EQ(player.GetTurnRequirements(), xmoney("7.5"));
    EXPECT_EQ(player.GetTotalBalance(), xmoney("150.5")); // the lobby balances are left alone
    EXPECT_EQ(player.GetPaidBonus(), xmoney("2.5"));
    // The order of the rows counts: the general info answer said 1 and the credit request passed
    // true, and the save transfer with false came after both.
    EXPECT_FALSE(player.GetTransferMaxAtNextLogin()); // the save transfer said so

    // What went out.
    auto const sent = RequestsHolding("XML");
    // Each row sent two requests, so row r begins at index 2r: credit is row 2 and starts at 4,
    // sports book is row 5 and starts at 10.
    EXPECT_EQ(Field(sent[0], "integration:generalinforequest"), "1");
    EXPECT_EQ(Field(sent[2], "integration:balancerequest"), "1");
    EXPECT_EQ(Field(sent[4], "integration:creditrequest:transfermaxatnextlogin"), "1");
    // Amounts are written with ten decimals, so 12.5 becomes 12.5000000000.
    EXPECT_EQ(Field(sent[4], "integration:creditrequest:amount"), "12.5000000000");
    EXPECT_EQ(Field(sent[6], "integration:debitrequest:amount"), "12.5000000000");
    EXPECT_EQ(Field(sent[8], "integration:savetransfer:transfermaxatnextlogin"), "0");
    EXPECT_EQ(Field(sent[10], "integration:sportsbook:urlrequest"), "football");
    EXPECT_EQ(Field(sent[10], "integration:sportsbook:urllanguage"), "en");
}

TEST_F(IntegrationTest, DefaultsAndARateOfZero)
{
    Start();
    IntegrationPlayer& player = *m_player;
    EXPECT_EQ(Exchange([&] { return player.IntegrationRequestGeneralInfo(); }, Answer("generalinfo", 1), 1),
        Messages { "Player.IntegrationGenrealInfo.Success" });
    // The answer had no externaluserid, and "Err" is what the player holds then.
    EXPECT_EQ(player.GetIntegrationCustomerId(), "Err");
    // Without a PLX client no language goes with the sports book request.
    EXPECT_TRUE(player.RequestSportsBookURL("tennis"));
    // Two requests by now: the general info one and this one.
    ASSERT_TRUE(Run([&] { return RequestsHolding("XML").size() == 2; }));
    EXPECT_EQ(Field(LastXml(), "integration:sportsbook:urllanguage"), "<absent>");

    // A balance without currencies and with a rate of 0 is not complete.
    EXPECT_EQ(Exchange([&] { return player.IntegrationRequestBalanceInUserCurrency(); },
                  Answer("balanceresp", 1, "<backoffice_withdrawable>20</backoffice_withdrawable>"), 1),
        Messages { "Player.IntegrationBalance.Failed" });
    EXPECT_EQ(player.GetBackOfficeCurrency(), "Error");
    EXPECT_EQ(player.GetGameServerCurrency(), "Error");
    EXPECT_EQ(player.GetBackOfficeExchangeRate(), xmoney());
    EXPECT_FALSE(player.IsPLXBalanceComplete());
    // 20 is withdrawable in the answer, yet nothing can be transferred while the rate is 0.
    EXPECT_EQ(player.GetMaxTransferToGame(), xmoney());
}

TEST_F(IntegrationTest, AnswersOfOtherKindsWaitForTheirOwnPollAndUserquitForNone)
{
    Start();
    IntegrationPlayer& player = *m_player;
    ASSERT_TRUE(player.IntegrationRequestGeneralInfo());
    ASSERT_TRUE(Run([&] { return !RequestsHolding("XML").empty(); }));
    m_user->Push(Answer("creditresponse", 1));
    m_user->Push(Answer("generalinfo", 1));
    // Both answers must be queued before the passes below, or the silence would prove nothing.
    ASSERT_TRUE(Run([this] { return m_connection.GetInfoNode()->QueuedPackets() == 2; }));
    Passes(20);
    EXPECT_TRUE(SessionMessages().empty()); // the credit answer stands at the head
    // The credit answer is queued already, so none is pushed. The request starts the credit poll,
    // which takes the head; that brings the general info answer to the front for its own poll,
    // hence two messages in this order.
    EXPECT_EQ(Exchange([&] { return player.IntegrationRequestCredit(xmoney(1), false); }, "", 2),
        (Messages { "Player.IntegrationCredit.Success", "Player.IntegrationGenrealInfo.Success" }));

    // No guard: two debits are two requests.
    size_t const before = RequestsHolding("XML").size();
    EXPECT_TRUE(player.IntegrationRequestDebit(xmoney(1)));
    EXPECT_TRUE(player.IntegrationRequestDebit(xmoney(2)));
    ASSERT_TRUE(Run([&] { return RequestsHolding("XML").size() == before + 2; }));

    // "userquit" is taken by no integration poll and goes with the 30 s rule.
    m_messages.Clear();
    m_user->Push(Answer("userquit", 1));
    m_user->Push(XmlPacket("<generalinfo><ok>1</ok></generalinfo>")); // no userid: not an answer
    ASSERT_TRUE(Run([this] { return m_connection.GetInfoNode()->QueuedPackets() == 2; }));
    Passes(20);
    EXPECT_TRUE(SessionMessages().empty());
    // The log line shows that the rule has acted on a packet; no session message may come of it.
    ASSERT_TRUE(Run([&] { return m_logged.Contains("(first item: XML)"); }, 1000, 70));
    EXPECT_TRUE(SessionMessages().empty());
}

TEST_F(IntegrationTest, PageRequestsPostSportsbook)
{
    Configure("USE_GIZMO_FOR_DEPOSIT_AND_WITHDRAW = 1\n");
    // A connection and player of their own, with no session started: page requests need no server.
    sessionfixture::TestConnection connection;
    IntegrationPlayer player(connection);
    player.IntegrationRequestDepositURL("a");
    player.IntegrationRequestWithdrawURL("b");
    player.IntegrationRequestAccountURL("c");
    player.IntegrationRequestHelpURL("d");
    player.IntegrationRequestSupportURL("e");
    player.IntegrationRequestCustHomepageURL(false, "f");
    player.IntegrationRequestTermsURL(true, "g");
    // The messages are compared only after a pass. Help and support both post HELP and differ just
    // in the text, d and e; the homepage asked for with false goes out as URL although the setting
    // is 1.
    Pass();
    EXPECT_EQ(SessionMessages(),
        (Messages { "SPORTSBOOK GIZMO DEPOSIT a", "SPORTSBOOK GIZMO WITHDRAWAL b", "SPORTSBOOK GIZMO ACCOUNT c",
            "SPORTSBOOK GIZMO HELP d", "SPORTSBOOK GIZMO HELP e", "SPORTSBOOK URL CUST_HOMEPAGE f",
            "SPORTSBOOK GIZMO TERMS g" }));
    m_messages.Clear();
    Configure("");
    // The same player now posts URL, so the setting is looked up at the request and not kept from
    // construction.
    player.IntegrationRequestDepositURL("h");
    Pass();
    EXPECT_EQ(SessionMessages(), (Messages { "SPORTSBOOK URL DEPOSIT h" }));
}
