/*
 * Checks the player's PP requests: reading the settings, changing limits, session limit and
 * reality check, and self-exclusion. Exchange makes a request, pushes a hand-written answer once
 * the request has reached the user process, and returns the session's messages. Changes are
 * refused unless the part they concern is loaded and fresh, so the tests call LoadSettings first
 * and again after an answer that left a part stale. The last two tests differ: one uses a player
 * that is not logged in, the other a scripted application server.
 */
#include "sessionfixture.h"

#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

namespace {

using common::RequestKind;
using sessionfixture::Items;
using Messages = std::vector<std::string>;

class ProtectionPlayer : public common::Player {
public:
    explicit ProtectionPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
};

// The second limit ends in a date and so counts as having a change pending; NewLimits then works
// with its pending value instead of the current one.
std::string const kLimits = "{ = Limits\n"
                            " Limit = 1, 7, 1, 500, 100, 250.5, 30, -1, \"\"\n"
                            " Limit = 2, 7, 0, -1, -1, 50, 0, 40, \"2026-12-24 00:00\"\n"
                            "}\n";
// The settings as the user process sends them: session limit 60 with no
// change pending, reality check on every 30 minutes.
std::string const kSettings = "PPGetSettings\n{ = LimitTypes\n LimitType = 1, Deposit, 1\n LimitType = 2, Loss, 0\n}\n"
                              "{ = PeriodTypes\n PeriodType = 7, Week, 7, 1\n}\nFlags = TRUE, FALSE, TRUE, TRUE\n"
    + kLimits + "SessLim = 60, 0, \"\"\nRealChk = TRUE, 30\n";

class ProtectionTest : public sessionfixture::SessionFixture<ProtectionPlayer> {
protected:
    // Sends with `request`; when something went out holding `item`, answers
    // with `answer`; gives the session's messages.
    Messages Exchange(
        std::function<bool()> const& request, char const* item, std::string const& answer, size_t expected)
    {
        // Earlier requests with the same item stay in the list, so a new one is recognized by the
        // count going up.
        size_t const before = RequestsHolding(item).size();
        m_messages.Clear();
        EXPECT_TRUE(request()) << item;
        // An empty answer stands for a request that the player should settle by itself, so there
        // is nothing to wait for or to push.
        if (!answer.empty()) {
            EXPECT_TRUE(Run([&] { return RequestsHolding(item).size() > before; })) << item;
            m_user->Push(answer);
        }
        // The result is not checked here; if too few messages come, the caller's comparison of the
        // returned list shows it.
        Run([&] { return SessionMessages().size() >= expected; });
        // A few more passes let a surplus message turn up, so the returned list can be longer than
        // expected.
        Passes(5);
        return SessionMessages();
    }
    void LoadSettings()
    {
        // Passing true asks the user process even when the settings are in memory, which also
        // makes stale parts fresh.
        ASSERT_EQ(Exchange([this] { return m_player->RequestPPSettings(true); }, "PPGetSettings", kSettings, 1),
            Messages { "Player.PP.SettingsRetrieved" });
    }
};

} // namespace

TEST_F(ProtectionTest, SettingsAreAnsweredFromMemoryUntilRefreshed)
{
    Start();
    ProtectionPlayer& player = *m_player;
    // These flags hold right after the start, before any settings have been requested.
    EXPECT_TRUE(player.PPEnabled() && player.PPForceValues());
    EXPECT_FALSE(player.PPOpenOnLogin());
    // An answer that cannot be read leaves them not loaded: every change is refused.
    EXPECT_EQ(Exchange([&] { return player.RequestPPSettings(false); }, "PPGetSettings", "PPGetSettings\n", 1),
        Messages { "Player.PP.RequestFailed" });
    EXPECT_EQ(Exchange([&] { return player.PPSetNewSessionLimit(90); }, "PPSetNewSessionLimit", "", 1),
        Messages { "Player.PP.SetNewSessionLimitFailed" });

    LoadSettings();
    EXPECT_EQ(player.GetPPSettings().GetSessionLimitMinutes(), 60u);
    EXPECT_EQ(player.GetPPSettings().GetLimits().size(), 2u);
    // The answers are the same message either way, so only the number of requests tells a reply
    // from memory from a real one.
    size_t const asked = RequestsHolding("PPGetSettings").size();
    EXPECT_EQ(Exchange([&] { return player.RequestPPSettings(false); }, "PPGetSettings", "", 1),
        Messages { "Player.PP.SettingsRetrieved" });
    EXPECT_EQ(RequestsHolding("PPGetSettings").size(), asked); // answered at once
    EXPECT_EQ(Exchange([&] { return player.RequestPPSettings(true); }, "PPGetSettings", kSettings, 1),
        Messages { "Player.PP.SettingsRetrieved" });
    EXPECT_EQ(RequestsHolding("PPGetSettings").size(), asked + 1);
    EXPECT_EQ(LastRequest("PPGetSettings"), (Items { { "PPGetSettings" } }));
}

TEST_F(ProtectionTest, NewLimits)
{
    Start();
    ProtectionPlayer& player = *m_player;
    LoadSettings();
    // The limits as they stand (a pending one counts), and the same with the second changed.
    std::list<PPNewLimit> same;
    for (PPLimitSettings const& limit : player.GetPPSettings().GetLimits())
        same.emplace_back(limit.GetLimitTypeId(), limit.GetPeriodTypeId(),
            limit.GetPendingEffectiveFrom().empty() ? limit.GetCurLimit() : limit.GetPendingLimit());
    ASSERT_EQ(same.size(), 2u);
    std::list<PPNewLimit> changed = same;
    // 45 differs from all the numbers the second limit was loaded with, so this list cannot pass
    // as unchanged.
    changed.back() = PPNewLimit(changed.back().GetLimitTypeId(), changed.back().GetPeriodTypeId(), xmoney(45));
    // The returned callable holds its own copy of the list and can be run later by Exchange; the
    // player is held by reference.
    auto const set = [&player](std::list<PPNewLimit> const& limits) {
        return [&player, limits] { return player.PPSetNewLimits(limits); };
    };
    // Every limit as it is: nothing to send.
    EXPECT_EQ(Exchange(set(same), "PPSetNewLimits", "", 1), Messages { "Player.PP.SettingsUpdated" });
    EXPECT_TRUE(RequestsHolding("PPSetNewLimits").empty());

    struct Row {
        char const* name;
        std::string answer;
        Messages messages;
    };
    // The LimitExceeded message gives the three values as first, third, second: a, b, c becomes "a
    // c b". It is sent only when the daily results are in the same answer, so the second row drops
    // it. An OK without readable limits still ends as a failure.
    Row const rows[] = {
        { "results and exceeded",
            "PPSetNewLimits = OK\nPPDailyResultsUpdated = 10, 20.5\nPPLimitsExceeded = a, b, c\n" + kLimits,
            { "Player.PP.UpdateBetLimits 10.00 20.50", "Player.PP.LimitExceeded a c b", "Player.PP.SettingsUpdated" } },
        { "exceeded alone", "PPSetNewLimits = OK\nPPLimitsExceeded = a, b, c\n" + kLimits,
            { "Player.PP.SettingsUpdated" } },
        { "limits unreadable", "PPSetNewLimits = OK\n", { "Player.PP.SetNewLimitsFailed FailedGetLimits" } },
    };
    for (Row const& row : rows) {
        LoadSettings(); // fresh again
        EXPECT_EQ(Exchange(set(changed), "PPSetNewLimits", row.answer, row.messages.size()), row.messages) << row.name;
    }
    // The limits travel in a block named NewLimits behind the item, and the item itself has no
    // values.
    EXPECT_EQ(LastRequest("PPSetNewLimits"), (Items { { "PPSetNewLimits" }, { "{", "NewLimits" } }));
    // The last answer left the part stale: refused until read again.
    EXPECT_EQ(Exchange(set(changed), "PPSetNewLimits", "", 1), Messages { "Player.PP.SetNewLimitsFailed" });
    LoadSettings();
    // Any text in place of OK would be a refusal; here it is passed on at the end of the message.
    EXPECT_EQ(Exchange(set(changed), "PPSetNewLimits", "PPSetNewLimits = REFUSED\n", 1),
        Messages { "Player.PP.SetNewLimitsFailed REFUSED" });
}

TEST_F(ProtectionTest, SessionLimitAndRealityCheck)
{
    Start();
    ProtectionPlayer& player = *m_player;
    LoadSettings();
    // Unchanged and nothing pending: answered at once.
    EXPECT_EQ(Exchange([&] { return player.PPSetNewSessionLimit(60); }, "PPSetNewSessionLimit", "", 1),
        Messages { "Player.PP.SessionLimitUpdated" });
    EXPECT_TRUE(RequestsHolding("PPSetNewSessionLimit").empty());

    // A second change before the answer sends nothing.
    m_messages.Clear();
    // The call with 120 returns true but is dropped: the one request that goes out carries 90.
    ASSERT_TRUE(player.PPSetNewSessionLimit(90));
    EXPECT_TRUE(player.PPSetNewSessionLimit(120));
    ASSERT_TRUE(Run([&] { return !RequestsHolding("PPSetNewSessionLimit").empty(); }));
    // Gives a second request time to appear before the count is taken.
    Passes(10);
    ASSERT_EQ(RequestsHolding("PPSetNewSessionLimit").size(), 1u);
    EXPECT_EQ(sessionfixture::ItemsOf(RequestsHolding("PPSetNewSessionLimit").front()),
        (Items { { "PPSetNewSessionLimit" }, { "NewSessLim", "90" } }));
    // 60 is still the limit in force and 90 waits for its date, so the message reports 60.
    m_user->Push("PPSetNewSessionLimit = OK\nSessLim = 60, 90, \"2027-01-01\"\n");
    ASSERT_TRUE(Run([&] { return !SessionMessages().empty(); }));
    EXPECT_EQ(SessionMessages(), Messages { "Player.PP.SessionLimitUpdated 60" });
    // The same minutes while a change is pending go out.
    EXPECT_EQ(Exchange([&] { return player.PPSetNewSessionLimit(60); }, "PPSetNewSessionLimit",
                  "PPSetNewSessionLimit = LATER\n", 1),
        Messages { "Player.PP.SetNewSessionLimitFailed LATER" });
    EXPECT_EQ(Exchange([&] { return player.PPSetNewSessionLimit(30); }, "PPSetNewSessionLimit", "", 1),
        Messages { "Player.PP.SetNewSessionLimitFailed" }); // stale now

    // Reality check: unchanged at once, a change read back (off gives 0).
    EXPECT_EQ(Exchange([&] { return player.PPSetNewRealityCheck(true); }, "PPSetNewRealityCheck", "", 1),
        Messages { "Player.PP.RealityCheckUpdated" });
    // The interval of 30 is in the answer, but with the check off the message reports 0.
    EXPECT_EQ(Exchange([&] { return player.PPSetNewRealityCheck(false); }, "PPSetNewRealityCheck",
                  "PPSetNewRealityCheck = OK\nRealChk = FALSE, 30\n", 1),
        Messages { "Player.PP.RealityCheckUpdated 0" });
    EXPECT_EQ(LastRequest("PPSetNewRealityCheck"), (Items { { "PPSetNewRealityCheck" }, { "NewRealChk", "FALSE" } }));
    // OK alone is not enough; the new value has to be read back from the answer, and without
    // RealChk the change counts as failed.
    EXPECT_EQ(Exchange([&] { return player.PPSetNewRealityCheck(true); }, "PPSetNewRealityCheck",
                  "PPSetNewRealityCheck = OK\n", 1),
        Messages { "Player.PP.SetNewRealityCheckFailed FailedGetRealityCheckInterval" });
}

TEST_F(ProtectionTest, SelfExclusion)
{
    Start();
    ProtectionPlayer& player = *m_player;
    EXPECT_EQ(Exchange([&] { return player.PPGetNumSelfExclusions(); }, "PPGetNumSelfExclusions",
                  "PPGetNumSelfExclusions = x\n", 1),
        Messages { "Player.PP.RequestFailed" });
    EXPECT_EQ(Exchange([&] { return player.PPGetNumSelfExclusions(); }, "PPGetNumSelfExclusions",
                  "PPGetNumSelfExclusions = 2, 1\n", 1),
        Messages { "Player.PP.NumSelfExclusions 2 1" });
    // Three calls make two requests. The unreadable first answer was not kept, so the second call
    // asked again, and its numbers serve the third.
    EXPECT_EQ(Exchange([&] { return player.PPGetNumSelfExclusions(); }, "PPGetNumSelfExclusions", "", 1),
        Messages { "Player.PP.NumSelfExclusions 2 1" }); // known: at once
    EXPECT_EQ(RequestsHolding("PPGetNumSelfExclusions").size(), 2u);

    EXPECT_EQ(Exchange([&] { return player.PPLimitedSelfExclusionAvailable(); }, "PPLimitedSelfExclusionAvailable",
                  "PPLimitedSelfExclusionAvailable = TRUE\n", 1),
        Messages { "Player.PP.LimitedSelfExclusionAvailable 1" });
    // The text of the answer is appended to the message; the bare answer further down gives the
    // message without it.
    EXPECT_EQ(Exchange([&] { return player.PPSetSelfExcluded(3); }, "PPSetSelfExcluded",
                  "PPSetSelfExcluded = \"until 2027\"\n", 1),
        Messages { "Player.PP.SelfExcluded until 2027" });
    EXPECT_EQ(LastRequest("PPSetSelfExcluded"), (Items { { "PPSetSelfExcluded", "3" } }));
    EXPECT_EQ(Exchange([&] { return player.PPSetSelfExcluded(0); }, "PPSetSelfExcluded", "PPSetSelfExcluded\n", 1),
        Messages { "Player.PP.SelfExcluded" });

    // No answer is pushed for this one; the test only checks that the request goes out.
    ASSERT_TRUE(player.PPConfirmLoginNoSettings());
    ASSERT_TRUE(Run([&] { return !RequestsHolding("PPConfirmLoginNoSettings").empty(); }));
}

TEST_F(ProtectionTest, LoggedOutRequestsAreRefused)
{
    ox::log::CaptureSink sink;
    // A separate connection and player that never go through Start, so no login has taken place.
    // The sink is created first to catch what they log.
    sessionfixture::TestConnection connection;
    ProtectionPlayer player(connection);
    EXPECT_FALSE(player.RequestPPSettings(false));
    EXPECT_FALSE(player.PPSetSelfExcluded(1));
    EXPECT_FALSE(player.PPConfirmLoginNoSettings());
    EXPECT_TRUE(sink.Contains("RequestPPSettings(): not logged in"));
    EXPECT_TRUE(sink.Contains("PPSetSelfExcluded(): not logged in"));
}

TEST_F(ProtectionTest, TheSelfExclusionPageComesFromTheApplicationServer)
{
    // Guards the two variables below, which the script uses while the test body reads and changes
    // them.
    std::mutex mutex;
    std::vector<std::string> bodies;
    bool withResult = true;
    Start([&](ScriptedAppServer::Request const& request) {
        std::lock_guard lock(mutex);
        bodies.push_back(request.body);
        // The answer's root tag has to repeat the service name of the request.
        std::string const root = request.service;
        return ScriptedAppServer::Reply { { ScriptedAppServer::Answer {
            "<" + root + ">" + (withResult ? "<Result>https://rg.example/x</Result>" : "") + "</" + root + ">" } } };
    });
    ProtectionPlayer& player = *m_player;
    m_messages.Clear();
    ASSERT_TRUE(player.RequestSelfExclusionUrl());
    EXPECT_TRUE(player.RequestSelfExclusionUrl()) << "one request already waits: nothing is sent, and that is no failure";
    ASSERT_TRUE(Run([&] { return !SessionMessages().empty(); }));
    EXPECT_EQ(SessionMessages(), Messages { "Player.GetSelfExclusionUrl.Success" });
    EXPECT_EQ(player.GetSelfExclusionUrl(), "https://rg.example/x");
    {
        // The lock is held for this block only, so the script can take it again when the next
        // request comes.
        std::lock_guard lock(mutex);
        // One body for two calls confirms that the second call sent nothing.
        EXPECT_EQ(bodies.size(), 1u);
        ASSERT_FALSE(bodies.empty());
        EXPECT_NE(bodies.back().find("DEDEVOUser.GetSelfExclusionUrl"), std::string::npos);
        EXPECT_NE(bodies.back().find("ProductID"), std::string::npos);
        // From now on the reply has its root tag but no Result, which the player must report as a
        // failure even though an answer arrived.
        withResult = false;
    }
    m_messages.Clear();
    ASSERT_TRUE(player.RequestSelfExclusionUrl());
    ASSERT_TRUE(Run([&] { return !SessionMessages().empty(); }));
    EXPECT_EQ(SessionMessages(), Messages { "Player.GetSelfExclusionUrl.Failed" });
}
