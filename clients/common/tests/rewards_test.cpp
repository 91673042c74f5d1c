/*
 * Tests how a rewards answer becomes bonus bags and pending bonus bags, first from packet text
 * alone, then through a logged-in session. The text tests hand the reader its two counts
 * separately, so counts and content can disagree. The session tests script the user process, clear
 * the recorded messages, ask, run passes and compare the whole list of messages posted. The script
 * runs on the user process's thread, so the state it shares with the test is atomic or locked.
 */
#include "sessionfixture.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using common::Rewards;
using Messages = std::vector<std::string>;

// A bag has 18 values, read by position from 0; the texts carry their own position, so "t2" is
// value 2. The quoted "a,b," is a single value, 13, that holds a list.
std::string const kBag1
    = "BonusBag1 = 11, 12, t2, t3, t4, t5, t6, t7, 1, ABCDEFG, 1.5, 2, x, \"a,b,\", 7, 3, 4, \"\"\n";
std::string const kBag2 = "BonusBag2 = 21, 22, u2, u3, u4, u5, u6, u7, 2, Z, 0, 0, 0, c, 5, 0, 0, d\n";
std::string const kPending1
    = "PendingBonusBag1 = 1, 2, 3, t3, t4, t5, t6, t7, t8, 9, 5, t11, 9.25, \"x,\", 1, 2, \"\", t17, 3, 4, \"p,q\"\n";
std::string const kPending2
    = "PendingBonusBag2 = 4, 5, 6, s3, s4, s5, s6, s7, s8, 2, 1, s11, 0, y, 0, 0, z, s17, 0, 0, w\n";

// False when either the import or the reading fails. The counts come from the arguments, not from
// the text, so a caller must keep the two in step.
bool Read(Rewards& rewards, std::string const& text, uint32_t bags, uint32_t pending)
{
    CKCBL answer;
    return answer.Import(text.c_str(), -1) && rewards.ReadFromKcbl(answer, bags, pending);
}

} // namespace

TEST(Rewards, ReadsNumberedBagsWhateverTheirOrderAndConvertsTheirValues)
{
    Rewards rewards;
    // Counts 0 and 0 succeed empty.
    EXPECT_TRUE(Read(rewards, "PLXGetRewards = OK, 0, 0\n", 0, 0));
    EXPECT_TRUE(rewards.GetBonusBags().empty() && rewards.GetPendingBonusBags().empty());

    // Bag 2 stands before bag 1 in both kinds, yet index 0 must hold bag 1: the number in the name
    // decides the place.
    ASSERT_TRUE(Read(rewards, "PLXGetRewards = OK, 2, 2\n" + kPending2 + kBag2 + kBag1 + kPending1, 2, 2));
    ASSERT_EQ(rewards.GetBonusBags().size(), 2u);
    ASSERT_EQ(rewards.GetPendingBonusBags().size(), 2u);
    Rewards::BonusBag const& bag = rewards.GetBonusBags()[0];
    EXPECT_EQ(bag.value0, 11);
    EXPECT_EQ(bag.value1, 12);
    EXPECT_EQ(bag.texts[0], "t2");
    EXPECT_EQ(bag.texts[5], "t7");
    EXPECT_TRUE(bag.flag);
    EXPECT_EQ(bag.shortText, "ABCDE");
    EXPECT_EQ(bag.amounts[0], xmoney("1.5"));
    EXPECT_EQ(bag.amounts[2], xmoney()); // "x" is no amount
    // The comma at the end adds an empty last entry, while the empty text of value 17 gives list2
    // no entry at all.
    EXPECT_EQ(bag.list1, (std::vector<std::string> { "a", "b", "" }));
    EXPECT_EQ(bag.kind, Rewards::kOtherKind); // 7
    EXPECT_EQ(bag.amounts2[1], xmoney(4));
    EXPECT_TRUE(bag.list2.empty());
    EXPECT_EQ(rewards.GetBonusBags()[1].value0, 21);
    EXPECT_FALSE(rewards.GetBonusBags()[1].flag); // only 1 counts
    EXPECT_EQ(rewards.GetBonusBags()[1].kind, 5);

    Rewards::PendingBonusBag const& pending = rewards.GetPendingBonusBags()[0];
    EXPECT_EQ(pending.values[2], 3);
    EXPECT_EQ(pending.texts[5], "t8");
    EXPECT_EQ(pending.kind, Rewards::kOtherKind); // 9
    // The state is not a plain copy: 5 becomes 2, while the 1 of the second pending bag stays 1.
    EXPECT_EQ(pending.state, 2); // 5
    EXPECT_EQ(pending.amount12, xmoney("9.25"));
    EXPECT_EQ(pending.list13, (std::vector<std::string> { "x", "" }));
    EXPECT_EQ(pending.amounts14[1], xmoney(2));
    EXPECT_EQ(pending.text17, "t17");
    EXPECT_EQ(pending.amounts18[0], xmoney(3));
    EXPECT_EQ(pending.list20, (std::vector<std::string> { "p", "q" }));
    EXPECT_EQ(rewards.GetPendingBonusBags()[1].values[0], 4);
    EXPECT_EQ(rewards.GetPendingBonusBags()[1].state, 1);
    EXPECT_EQ(rewards.GetPendingBonusBags()[1].kind, 2);
}

TEST(Rewards, HostileCountsFailAtOnceAndUnreadableBagsAreLeftOut)
{
    ox::log::CaptureSink sink;
    Rewards rewards;
    // More bags than the packet has items: no look-up at all.
    EXPECT_FALSE(Read(rewards, "PLXGetRewards = OK, 4000000000, 0\n" + kBag1, 4000000000u, 0));
    // 1 + 3 = 4 bags against three items, the answer's own item included.
    EXPECT_FALSE(Read(rewards, "PLXGetRewards = OK, 1, 3\n" + kBag1 + kPending1, 1, 3));
    EXPECT_TRUE(sink.Contains("The answer counts 1 bonus bags and 3 pending bonus bags but holds 3 items"));
    EXPECT_TRUE(rewards.GetBonusBags().empty());

    // Bag 2 missing and bag 3 unreadable: both logged, the others kept.
    std::string broken = kBag2;
    // Overwrites the 13 characters "BonusBag2 = 2", so the item starts "BonusBag3 = x1, 22" and
    // its first value is no number.
    broken.replace(0, 13, "BonusBag3 = x");
    // Filler brings the packet to four items, so three counted bags pass the count check and are
    // looked up one by one. The result is false even though bag 1 is kept.
    EXPECT_FALSE(Read(rewards, "PLXGetRewards = OK, 3, 0\nFiller\n" + kBag1 + broken, 3, 0));
    EXPECT_TRUE(sink.Contains("Failed to read Item BonusBag2"));
    EXPECT_TRUE(sink.Contains("Failed to read Item BonusBag3"));
    ASSERT_EQ(rewards.GetBonusBags().size(), 1u);
    EXPECT_EQ(rewards.GetBonusBags()[0].value0, 11);
    // Names the reader would not look up are not taken for a number.
    rewards.Clear();
    EXPECT_FALSE(Read(rewards, "PLXGetRewards\nBonusBag01 = 1\nBonusBag1x = 1\n", 1, 0));
    EXPECT_TRUE(rewards.GetBonusBags().empty());
}

TEST(Rewards, SplitsListsAtEveryComma)
{
    // Empty text gives no entries; other text gives one more than it has commas, so the three in
    // "a,,b," make four.
    EXPECT_TRUE(Rewards::SplitList("").empty());
    EXPECT_EQ(Rewards::SplitList("a"), (std::vector<std::string> { "a" }));
    EXPECT_EQ(Rewards::SplitList("a,,b,"), (std::vector<std::string> { "a", "", "b", "" }));
}

namespace {

class ChatPlayer : public common::Player {
public:
    explicit ChatPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
};

// TearDown ends the user process before these members are destroyed, so the script can reach them
// through `this` for as long as it is called.
class RewardsAndChatTest : public sessionfixture::SessionFixture<ChatPlayer> {
protected:
    // The fixture answers "Login" itself and holds m_scriptMutex while the script runs; the script
    // may then take m_mutex. Calling SetScript with m_mutex held would reverse that order and
    // could deadlock.
    void StartAnswering()
    {
        SetScript([this](std::string const& request) -> std::vector<std::string> {
            using sessionfixture::Holds;
            if (Holds(request, "GetCashierChatConfiguration"))
                return { "GetCashierChatConfiguration = chat.example, 5222, SYS-1\n" };
            if (Holds(request, "PLXGetAuthenticationToken"))
                return { "PLXGetAuthenticationToken = OK, tok-9\n" };
            if (Holds(request, "PLXGetGameClientUID"))
                return { m_uidAnswers++ == 0 ? "PLXGetGameClientUID = OK, nope\n"
                                             : "PLXGetGameClientUID = TRUE, uid-1\n" };
            if (Holds(request, "PLXGetRewards")) {
                std::lock_guard lock(m_mutex);
                return { m_rewardsAnswer };
            }
            return {};
        });
        Start();
    }
    // Clear m_messages before the ask, since older messages count towards `expected`. The five
    // further passes let surplus messages arrive, so that comparing the full list catches them.
    Messages AfterRunning(size_t expected)
    {
        Run([&] { return SessionMessages().size() >= expected; });
        Passes(5);
        return SessionMessages();
    }
    void SetRewardsAnswer(std::string const& answer)
    {
        std::lock_guard lock(m_mutex);
        m_rewardsAnswer = answer;
    }
    std::atomic<int> m_uidAnswers { 0 };
    std::mutex m_mutex;
    std::string m_rewardsAnswer;
};

} // namespace

TEST_F(RewardsAndChatTest, RewardsAnswers)
{
    struct Row {
        std::string answer;
        Messages messages;
        size_t bags;
    };
    // The word after "Failed" is the answer's first value, so nine bags claimed in a packet of two
    // items give "Failed OK". The rows share one session and their order matters: the second
    // leaves two bags, which the failing third must not keep.
    Row const rows[] = {
        { "PLXGetRewards = OK, 0, 0\n", { "Player.PLXGetRewards.Success" }, 0 },
        { "PLXGetRewards = OK, 2, 0\n" + kBag2 + kBag1, { "Player.PLXGetRewards.Success" }, 2 },
        { "PLXGetRewards = OK, 9, 0\n" + kBag1, { "Player.PLXGetRewards.Failed OK" }, 0 },
        { "PLXGetRewards = DENIED\n", { "Player.PLXGetRewards.Failed DENIED" }, 0 },
    };
    StartAnswering();
    for (Row const& row : rows) {
        SetRewardsAnswer(row.answer);
        m_messages.Clear();
        ASSERT_TRUE(m_player->PLXRequestRewards());
        EXPECT_EQ(AfterRunning(row.messages.size()), row.messages) << row.answer;
        EXPECT_EQ(m_player->PLXGetRewards()->GetBonusBags().size(), row.bags) << row.answer;
    }
    EXPECT_EQ(LastRequest("PLXGetRewards"), (sessionfixture::Items { { "PLXGetRewards" } }));
}

TEST_F(RewardsAndChatTest, TheChatConfigurationLeadsToTheTokenAndOutsideAsksAreIgnored)
{
    StartAnswering();
    msgcoord::Message outside("Player.GetCashierChatConfiguration");
    outside.SetOrigin(msgcoord::Message::Origin::Outside);
    msgcoord::Coordinator::Instance().SendAsync(outside);
    msgcoord::Message outsideSuccess("Player.GetCashierChatConfiguration.Success");
    outsideSuccess.SetOrigin(msgcoord::Message::Origin::Outside);
    msgcoord::Coordinator::Instance().SendAsync(outsideSuccess);
    // No message marks the end of this wait, so a fixed 20 passes, 400 ms on the fake clock, give
    // an unwanted request time to go out.
    Passes(20);
    EXPECT_TRUE(RequestsHolding("GetCashierChatConfiguration").empty());
    EXPECT_TRUE(RequestsHolding("PLXGetAuthenticationToken").empty());

    m_messages.Clear();
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Player.GetCashierChatConfiguration"));
    // The ask itself is recorded as the first of the three messages. The token request follows
    // from the success without a further ask.
    EXPECT_EQ(AfterRunning(3),
        (Messages { "Player.GetCashierChatConfiguration", "Player.GetCashierChatConfiguration.Success",
            "Player.PLXGetAuthenticationToken.Success" }));
    EXPECT_EQ(m_player->GetGPMessageServer(), "chat.example");
    EXPECT_EQ(m_player->GetGPMessageServerPort(), 5222u);
    EXPECT_EQ(m_player->GetPLXGameSystemUID(), "SYS-1");
    EXPECT_EQ(m_player->GetPLXAuthenticationToken(), "tok-9");
    // Requests reach the user process in order: an outside ask that went out
    // would stand before these.
    EXPECT_EQ(RequestsHolding("GetCashierChatConfiguration").size(), 1u);
    EXPECT_EQ(RequestsHolding("PLXGetAuthenticationToken").size(), 1u);

    // The game client UID needs "TRUE", not "OK".
    m_messages.Clear();
    m_player->PLXGetGameClientUID({});
    EXPECT_EQ(AfterRunning(1), (Messages { "Player.PLXGetGameClientUID.Failed" }));
    EXPECT_EQ(m_player->GetPLXGameClientUID(), "");
    m_messages.Clear();
    m_player->PLXGetGameClientUID({});
    EXPECT_EQ(AfterRunning(1), (Messages { "Player.PLXGetGameClientUID.Success" }));
    EXPECT_EQ(m_player->GetPLXGameClientUID(), "uid-1");
}
