#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

#include <gtest/gtest.h>
#include <list>
#include <string>
#include <vector>

using msgcoord::Coordinator;
using msgcoord::Message;

namespace {

std::string Joined(std::list<std::string> const& arguments)
{
    std::string text;
    for (auto const& argument : arguments)
        text += (text.empty() ? "" : ",") + argument;
    return text;
}

// An owner in the usual shape: the hookup is a member built with `this`.
class Panel {
public:
    explicit Panel(std::vector<std::string>& journal)
        : m_journal(journal)
    {
    }
    void First(std::list<std::string> const& arguments) { m_journal.push_back("first(" + Joined(arguments) + ")"); }
    void Second(std::list<std::string> const& arguments) { m_journal.push_back("second(" + Joined(arguments) + ")"); }
    void Whole(Message const& message) { m_journal.push_back("whole(" + message.ToString() + ")"); }
    void Sniffed(Message const& message) { m_journal.push_back("sniffed(" + message.Name() + ")"); }
    void CloseSelf(Message const&)
    {
        m_journal.push_back("close");
        delete this;
    }
    void CloseOnRequest(std::list<std::string> const& arguments)
    {
        m_journal.push_back("request(" + Joined(arguments) + ")");
        if (Joined(arguments) == "close")
            delete this;
    }
    void AddSecond(std::list<std::string> const& arguments)
    {
        m_journal.push_back("add(" + Joined(arguments) + ")");
        hookup.Subscribe("A", &Panel::Second);
    }

    msgcoord::SubscriptionHookup<Panel> hookup { this };

private:
    std::vector<std::string>& m_journal;
};

// Registers a run-time handler on another owner's hookup when called.
class Recruiter {
public:
    explicit Recruiter(Panel& other)
        : m_other(other)
    {
    }
    void Recruit(std::list<std::string> const&) { m_other.hookup.Subscribe("A", &Panel::Second); }

    msgcoord::SubscriptionHookup<Recruiter> hookup { this };

private:
    Panel& m_other;
};

class SubscriptionHookupTest : public ::testing::Test {
protected:
    void SetUp() override { Drain(); }
    void TearDown() override { Drain(); }
    static void Drain()
    {
        Coordinator::Instance().Enable(false);
        Coordinator::Instance().ProcessQueue();
        Coordinator::Instance().Enable(true);
    }
    static void Deliver(Message const& message)
    {
        Coordinator::Instance().SendAsync(message);
        Coordinator::Instance().ProcessQueue();
    }
    std::vector<std::string> journal;
};

} // namespace

TEST_F(SubscriptionHookupTest, ArgumentHandlersThenMessageHandlersThenSniffHandlers)
{
    Panel panel(journal);
    panel.hookup.SubscribeMessage("A", &Panel::Whole);
    panel.hookup.Subscribe("A", &Panel::Second);
    panel.hookup.Subscribe("A", &Panel::First);
    panel.hookup.SubscribeMessage("A", &Panel::Whole); // the same pair is kept once
    panel.hookup.Subscribe("B", &Panel::First);

    Message a("A");
    a.AddArgument("x");
    a.AddArgument(2);
    Deliver(a);
    Deliver(Message("B"));
    Deliver(Message("C"));
    std::vector<std::string> const expected = { "second(x,2)", "first(x,2)", "whole(A x 2)", "first()" };
    EXPECT_EQ(journal, expected);
}

TEST_F(SubscriptionHookupTest, SniffHandlersSeeEveryMessage)
{
    Panel panel(journal);
    panel.hookup.Sniff(&Panel::Sniffed);
    panel.hookup.Subscribe("A", &Panel::First);
    Deliver(Message("Z"));
    // Subscribed and sniffing: the coordinator calls the hookup twice for "A".
    Deliver(Message("A"));
    std::vector<std::string> const expected = { "sniffed(Z)", "first()", "sniffed(A)", "first()", "sniffed(A)" };
    EXPECT_EQ(journal, expected);
}

TEST_F(SubscriptionHookupTest, NullHandlersAreRefusedWithALogLine)
{
    ox::log::CaptureSink sink;
    Panel panel(journal);
    panel.hookup.Subscribe("A", nullptr);
    panel.hookup.SubscribeMessage("A", nullptr);
    panel.hookup.Sniff(nullptr);
    Deliver(Message("A"));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(sink.Contains("messagesystem.subcriptionhookup: SubscriptionHookup::Subscribe: function != NULL: A"));
    EXPECT_EQ(sink.Lines().size(), 3u);
}

TEST_F(SubscriptionHookupTest, AnOwnerThatDeletesItselfStopsItsDelivery)
{
    auto* panel = new Panel(journal);
    panel->hookup.SubscribeMessage("Close", &Panel::CloseSelf);
    panel->hookup.SubscribeMessage("Close", &Panel::Whole);
    panel->hookup.Sniff(&Panel::Sniffed);
    Panel other(journal);
    other.hookup.SubscribeMessage("Close", &Panel::Whole);

    Deliver(Message("Close"));
    Deliver(Message("Close"));
    std::vector<std::string> const expected = { "close", "whole(Close)", "whole(Close)" };
    EXPECT_EQ(journal, expected);
}

// The hookup remembers where the last name's handlers are; registering more,
// switching names and sniffing must all still reach the right handlers.
TEST_F(SubscriptionHookupTest, HandlersAddedLaterAndAlternatingNamesAreAllReached)
{
    Panel panel(journal);
    panel.hookup.Subscribe("A", &Panel::First);
    panel.hookup.Subscribe("B", &Panel::Second);
    for (char const* name : { "A", "B", "A", "A", "B" }) {
        Message message(name);
        message.AddArgument(name);
        Deliver(message);
    }
    std::vector<std::string> expected = { "first(A)", "second(B)", "first(A)", "first(A)", "second(B)" };
    EXPECT_EQ(journal, expected);

    journal.clear();
    panel.hookup.SubscribeMessage("A", &Panel::Whole);
    Deliver(Message("A"));
    panel.hookup.Sniff(&Panel::Sniffed);
    Deliver(Message("B"));
    // Subscribed and sniffing: "B" comes once per list, each time whole.
    expected = { "first()", "whole(A)", "second()", "sniffed(B)", "second()", "sniffed(B)" };
    EXPECT_EQ(journal, expected);
}

TEST_F(SubscriptionHookupTest, HandlersRegisteredDuringADeliveryStartWithTheNextMessage)
{
    Panel panel(journal);
    panel.hookup.Subscribe("A", &Panel::AddSecond);
    Message first("A");
    first.AddArgument(1);
    Message second("A");
    second.AddArgument(2);
    Deliver(first);
    Deliver(second);
    std::vector<std::string> const expected = { "add(1)", "add(2)", "second(2)" };
    EXPECT_EQ(journal, expected);
}

TEST_F(SubscriptionHookupTest, AnOwnerMayDeleteItselfFromItsOnlyHandler)
{
    auto* panel = new Panel(journal);
    panel->hookup.Subscribe("Request", &Panel::CloseOnRequest);
    for (char const* argument : { "stay", "stay", "close", "stay" }) {
        Message message("Request");
        message.AddArgument(argument);
        Deliver(message);
    }
    std::vector<std::string> const expected = { "request(stay)", "request(stay)", "request(close)" };
    EXPECT_EQ(journal, expected);
}

// Handlers named at compile time take the coordinator's direct call while
// they are alone under their name; every rule of the other forms still holds
// as the registrations change around them.
TEST_F(SubscriptionHookupTest, CompileTimeHandlersFollowTheSameRules)
{
    Panel panel(journal);
    panel.hookup.Subscribe<&Panel::First>("A");
    panel.hookup.Subscribe<&Panel::Whole>("M");
    Message a("A");
    a.AddArgument(1);
    Deliver(a);
    Deliver(Message("M"));
    // A second handler of the name, then a sniffer: each joins in.
    panel.hookup.Subscribe<&Panel::Second>("A");
    Deliver(a);
    panel.hookup.Sniff(&Panel::Sniffed);
    Deliver(Message("M"));
    // Subscribed and sniffing: "M" comes once per list, each time whole.
    std::vector<std::string> const expected = { "first(1)", "whole(M)", "first(1)", "second(1)", "whole(M)",
        "sniffed(M)", "whole(M)", "sniffed(M)" };
    EXPECT_EQ(journal, expected);
}

TEST_F(SubscriptionHookupTest, ACompileTimeHandlerMayRegisterMoreOrDeleteItsOwner)
{
    Panel panel(journal);
    panel.hookup.Subscribe<&Panel::AddSecond>("A");
    for (int i = 1; i <= 2; ++i) {
        Message message("A");
        message.AddArgument(i);
        Deliver(message);
    }
    auto* closing = new Panel(journal);
    closing->hookup.Subscribe<&Panel::CloseOnRequest>("Request");
    Panel after(journal);
    after.hookup.Subscribe<&Panel::First>("Request");
    for (char const* argument : { "close", "stay" }) {
        Message message("Request");
        message.AddArgument(argument);
        Deliver(message);
    }
    std::vector<std::string> const expected = { "add(1)", "add(2)", "second(2)", "request(close)", "first(close)",
        "first(stay)" };
    EXPECT_EQ(journal, expected);
}

TEST_F(SubscriptionHookupTest, ACompileTimeHandlerRemovedAndAddedAgainIsCalledOnce)
{
    Panel panel(journal);
    panel.hookup.Subscribe<&Panel::First>("A");
    panel.hookup.RemoveSubscription("A");
    Deliver(Message("A"));
    EXPECT_TRUE(journal.empty());
    // The table still holds the first registration: now there are two.
    panel.hookup.Subscribe<&Panel::First>("A");
    Deliver(Message("A"));
    std::vector<std::string> const expected = { "first()", "first()" };
    EXPECT_EQ(journal, expected);
}

TEST_F(SubscriptionHookupTest, AHandlerMayMoveALaterReceiverOffItsDirectCall)
{
    // Every receiver of "A" starts with a direct call; the first one's handler
    // gives the second a run-time handler, so that the second is reached
    // through its tables, both handlers, within the same delivery.
    Panel later(journal);
    Recruiter recruiter(later);
    recruiter.hookup.Subscribe<&Recruiter::Recruit>("A");
    later.hookup.Subscribe<&Panel::First>("A");
    Message a("A");
    a.AddArgument(1);
    Deliver(a);
    std::vector<std::string> const expected = { "first(1)", "second(1)" };
    EXPECT_EQ(journal, expected);
}
