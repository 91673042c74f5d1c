/*
 * Tests how the message coordinator queues messages and delivers them to subscribers by name and
 * then to sniffers. Recorder objects write each delivery into a journal, so one comparison checks
 * recipients, order and count together. SendAsync only queues; ProcessQueue delivers on the
 * calling thread, and a handler may itself post, process or change subscriptions. The fixture
 * empties the process-wide coordinator around each test because it outlives them all. The last
 * tests post from several threads and switch to one coordinator per thread.
 */
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using msgcoord::Coordinator;
using msgcoord::Message;
using msgcoord::Subscriber;

namespace {

using Journal = std::vector<std::string>;

// Writes "label:message" for every delivery, then runs its optional action.
class Recorder : public Subscriber {
public:
    Recorder(std::string label, Journal& journal)
        : m_label(std::move(label))
        , m_journal(journal)
    {
    }
    void HandleMessage(Message const& message) override
    {
        // The entry is written before the action runs, so deliveries caused by the action appear
        // after it.
        m_journal.push_back(m_label + ":" + message.ToString());
        if (action)
            action(message);
    }
    std::function<void(Message const&)> action;

private:
    std::string m_label;
    // Held by reference, so the journal must outlive the recorder.
    Journal& m_journal;
};

Message Make(std::string const& name, std::string const& argument = {})
{
    Message message(name);
    if (!argument.empty())
        message.AddArgument(argument);
    return message;
}

// The process coordinator outlives each test: start and end with it enabled and empty.
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override { Drain(); }
    void TearDown() override { Drain(); }
    static void Drain()
    {
        // Processing while disabled discards the queue without delivering it, so leftovers of one
        // test cannot reach the recorders of the next.
        coordinator.Enable(false);
        coordinator.ProcessQueue();
        coordinator.Enable(true);
    }
    // Bound once at start-up, so it keeps naming the process coordinator even while Instance()
    // returns another one for the thread.
    static inline Coordinator& coordinator = Coordinator::Instance();
    Journal journal;
};

} // namespace

TEST_F(CoordinatorTest, DeliversExactNamesInSubscriptionOrderThenSniffers)
{
    Recorder first("first", journal), second("second", journal), lower("lower", journal),
        dotted("dotted", journal), sniffer("sniffer", journal);
    // The second recorder subscribes before the first, so the expected order shows that
    // subscription decides it and not construction.
    second.AddSubscription("A");
    first.AddSubscription("A");
    first.AddSubscription("A"); // once only
    lower.AddSubscription("a");
    dotted.AddSubscription("A.B");
    sniffer.AddSniffer();
    sniffer.AddSniffer();
    second.AddSniffer(); // a subscriber that also sniffs hears its names twice

    coordinator.SendAsync(Make("A", "1"));
    coordinator.SendAsync(Make("Nobody"));
    coordinator.SendAsync(Make("A", "2"));
    EXPECT_TRUE(journal.empty()) << "SendAsync only queues";
    coordinator.ProcessQueue();

    // Matching is exact: "a" and "A.B" hear nothing. For "A 1" the two subscribers come first,
    // then the sniffers in the order they were added, with second heard again. "Nobody" has no
    // subscriber and reaches only the sniffers.
    Journal const expected = {
        "second:A 1", "first:A 1", "sniffer:A 1", "second:A 1",
        "sniffer:Nobody", "second:Nobody",
        "second:A 2", "first:A 2", "sniffer:A 2", "second:A 2",
    };
    EXPECT_EQ(journal, expected);
}

TEST_F(CoordinatorTest, MessagesPostedDuringDeliveryWaitForTheNextPass)
{
    Recorder poster("poster", journal), echo("echo", journal);
    poster.AddSubscription("Ping");
    echo.AddSubscription("Pong");
    // Posting from inside a delivery must not extend the running pass, or two handlers answering
    // each other would never let it end.
    poster.action = [](Message const&) { Coordinator::Instance().SendAsync(Make("Pong")); };

    coordinator.SendAsync(Make("Ping"));
    coordinator.ProcessQueue();
    EXPECT_EQ(journal, (Journal { "poster:Ping" }));
    coordinator.ProcessQueue();
    EXPECT_EQ(journal, (Journal { "poster:Ping", "echo:Pong" }));
    coordinator.ProcessQueue();
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(CoordinatorTest, ProcessQueueInsideAHandlerDeliversTheNewerMessagesThere)
{
    Recorder outer("outer", journal), later("later", journal), inner("inner", journal);
    outer.AddSubscription("Outer");
    later.AddSubscription("Outer");
    inner.AddSubscription("Inner");
    outer.action = [](Message const&) {
        Coordinator::Instance().SendAsync(Make("Inner"));
        Coordinator::Instance().ProcessQueue();
    };
    coordinator.SendAsync(Make("Outer", "1"));
    coordinator.SendAsync(Make("Outer", "2"));
    coordinator.ProcessQueue();
    // The inner call delivers Inner at once, between two recipients of Outer 1. Outer 2 already
    // belongs to the outer pass, so the inner call does not deliver it early.
    Journal const expected = {
        "outer:Outer 1", "inner:Inner", "later:Outer 1",
        "outer:Outer 2", "inner:Inner", "later:Outer 2",
    };
    EXPECT_EQ(journal, expected);
}

TEST_F(CoordinatorTest, DisabledCoordinatorDropsQueuedAndNewMessages)
{
    Recorder recorder("r", journal);
    recorder.AddSubscription("A");
    recorder.AddSniffer();
    coordinator.SendAsync(Make("A", "before"));
    coordinator.Enable(false);
    // One message is queued before disabling and one after it. Neither may appear once the
    // coordinator is enabled again.
    coordinator.SendAsync(Make("A", "while"));
    coordinator.ProcessQueue();
    coordinator.Enable(true);
    coordinator.ProcessQueue();
    EXPECT_TRUE(journal.empty());

    coordinator.SendAsync(Make("A", "after"));
    coordinator.ProcessQueue();
    // The recorder is both subscriber and sniffer, so one message gives two entries.
    EXPECT_EQ(journal, (Journal { "r:A after", "r:A after" }));
}

// Changes to the list being delivered: no remaining subscriber is skipped and no
// removed one is touched (ASan reports a touch of a deleted one).
TEST_F(CoordinatorTest, HandlersMayChangeTheListBeingDelivered)
{
    struct Cast {
        Recorder& actor;
        // Refers to the owning pointer itself, so a case can destroy the recorder in the middle of
        // a delivery.
        std::unique_ptr<Recorder>& victim;
        Recorder& newcomer;
        Recorder& sniffer;
    };
    struct Case {
        char const* what;
        std::function<void(Cast&)> act;
        // Expected journals: first for the pass in which the change happens, second for the pass
        // after it.
        Journal first;
        Journal second;
    };
    // The actor is first in the list and changes it while the others still wait for the same
    // message. Removed recorders hear nothing more, and added ones go to the end of the list and
    // still hear the current message. RemoveSubscription with an unknown name is used to take the
    // sniffer out, as it ends sniffing whatever name it is given.
    Case const cases[] = {
        { "removes itself", [](Cast& c) { c.actor.RemoveSubscription("A"); },
            { "actor:A", "victim:A", "last:A", "sniffer:A" }, { "victim:A", "last:A", "sniffer:A" } },
        { "removes a later one", [](Cast& c) { Coordinator::Instance().RemoveSubscriber(c.victim.get()); },
            { "actor:A", "last:A", "sniffer:A" }, { "actor:A", "last:A", "sniffer:A" } },
        { "destroys a later one", [](Cast& c) { c.victim.reset(); },
            { "actor:A", "last:A", "sniffer:A" }, { "actor:A", "last:A", "sniffer:A" } },
        { "removes the sniffer", [](Cast& c) { c.sniffer.RemoveSubscription("Unknown"); },
            { "actor:A", "victim:A", "last:A" }, { "actor:A", "victim:A", "last:A" } },
        { "adds a newcomer, who hears the same message", [](Cast& c) { c.newcomer.AddSubscription("A"); },
            { "actor:A", "victim:A", "last:A", "newcomer:A", "sniffer:A" },
            { "actor:A", "victim:A", "last:A", "newcomer:A", "sniffer:A" } },
        { "moves a later one to the end",
            [](Cast& c) {
                // Leaving and rejoining puts the victim behind last, where the running delivery
                // reaches it once.
                c.victim->RemoveSubscription("A");
                c.victim->AddSubscription("A");
            },
            { "actor:A", "last:A", "victim:A", "sniffer:A" }, { "actor:A", "last:A", "victim:A", "sniffer:A" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        Recorder actor("actor", journal), last("last", journal), newcomer("newcomer", journal);
        auto victim = std::make_unique<Recorder>("victim", journal);
        Recorder sniffer("sniffer", journal);
        actor.AddSubscription("A");
        victim->AddSubscription("A");
        last.AddSubscription("A");
        sniffer.AddSniffer();
        Cast cast { actor, victim, newcomer, sniffer };
        bool acted = false;
        actor.action = [&](Message const&) {
            // The change is made only in the first pass, so the second shows that it lasted and
            // was not simply repeated.
            if (!std::exchange(acted, true))
                c.act(cast);
        };
        coordinator.SendAsync(Make("A"));
        coordinator.ProcessQueue();
        EXPECT_EQ(journal, c.first);
        journal.clear();
        coordinator.SendAsync(Make("A"));
        coordinator.ProcessQueue();
        EXPECT_EQ(journal, c.second);
    }
}

TEST_F(CoordinatorTest, DestroyedSubscribersReceiveNothingMore)
{
    {
        Recorder gone("gone", journal);
        gone.AddSubscription("A");
        gone.AddSniffer();
        // Queued while the recorder is alive and processed after its destruction. Recipients are
        // therefore looked up at delivery, and the destructor has to end both the subscription and
        // the sniffing.
        coordinator.SendAsync(Make("A"));
    }
    coordinator.ProcessQueue();
    EXPECT_TRUE(journal.empty());
}

TEST_F(CoordinatorTest, RemovingAnUnknownNameStillLeavesTheSniffers)
{
    Recorder recorder("r", journal);
    recorder.AddSniffer();
    recorder.AddSubscription("Kept");
    // The name is unknown, yet the call still ends sniffing. "Other" then reaches nobody, while
    // the untouched subscription hears "Kept" once.
    recorder.RemoveSubscription("NeverSubscribed");
    coordinator.SendAsync(Make("Other"));
    coordinator.SendAsync(Make("Kept"));
    coordinator.ProcessQueue();
    EXPECT_EQ(journal, (Journal { "r:Kept" }));
}

TEST_F(CoordinatorTest, NullSubscribersAreRefusedWithALogLine)
{
    ox::log::CaptureSink sink;
    coordinator.AddSubscriber(nullptr, "A");
    coordinator.AddSniffer(nullptr);
    coordinator.RemoveSubscriber(nullptr);
    // Sending afterwards shows that none of the null pointers was stored.
    coordinator.SendAsync(Make("A"));
    coordinator.ProcessQueue();
    EXPECT_TRUE(sink.Contains("messagesystem.messagecoordinator: Coordinator::AddSubscriber: subscriber != NULL: A"));
    // One line for each of the three refused calls, and none from the delivery.
    EXPECT_EQ(sink.Lines().size(), 3u);
}

// Workers post while the main thread delivers: every message arrives once, each
// worker's in its posting order, to the subscribers in order and then the sniffer.
TEST_F(CoordinatorTest, WorkersPostWhileTheMainThreadDelivers)
{
    constexpr int workers = 3;
    constexpr int perWorker = 5000;

    struct Delivery {
        char who;
        int worker;
        int sequence;
    };
    // Needs no lock, because only the main thread calls ProcessQueue and handlers run on the
    // thread that does.
    std::vector<Delivery> deliveries;
    struct Counter : Subscriber {
        Counter(char who, std::vector<Delivery>& out)
            : who(who)
            , out(out)
        {
        }
        void HandleMessage(Message const& message) override
        {
            // A missing argument leaves -1 in place, which the checks at the end reject.
            int worker = -1, sequence = -1;
            message.GetArgument(worker, 0);
            message.GetArgument(sequence, 1);
            out.push_back({ who, worker, sequence });
        }
        char who;
        std::vector<Delivery>& out;
    };
    Counter first('1', deliveries), second('2', deliveries), sniffer('s', deliveries);
    first.AddSubscription("Work.Done");
    second.AddSubscription("Work.Done");
    sniffer.AddSniffer();

    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([w] {
            for (int i = 0; i < perWorker; ++i) {
                Message message("Work.Done");
                message.AddArgument(w);
                message.AddArgument(i);
                // Odd numbers are sent by copy and even ones by move, so both forms take part in
                // the race.
                if (i % 2)
                    Coordinator::Instance().SendAsync(message);
                else
                    Coordinator::Instance().SendAsync(std::move(message));
            }
        });
    }
    // Three recipients for each of 3 * 5000 messages make 45000 deliveries.
    size_t const total = 3u * workers * perWorker;
    int passes = 0;
    while (deliveries.size() < total) {
        coordinator.ProcessQueue();
        ++passes;
        std::this_thread::yield();
    }
    for (auto& thread : threads)
        thread.join();
    // With all workers finished, one more pass brings out a message queued twice, which the exact
    // count below would then catch.
    coordinator.ProcessQueue();

    ASSERT_EQ(deliveries.size(), total);
    std::vector<int> next(workers, 0);
    // Each message fills three neighbouring entries: '1', '2', then 's'. Deliveries of different
    // messages must not mix.
    for (size_t i = 0; i < deliveries.size(); i += 3) {
        Delivery const& d = deliveries[i];
        ASSERT_EQ(d.who, '1') << "at " << i;
        ASSERT_TRUE(d.worker >= 0 && d.worker < workers) << "at " << i;
        // Workers may interleave freely, but each one's numbers must come without gaps or repeats,
        // so every worker has its own counter.
        ASSERT_EQ(d.sequence, next[d.worker]++) << "worker " << d.worker;
        for (int k = 1; k < 3; ++k) {
            ASSERT_EQ(deliveries[i + k].who, k == 1 ? '2' : 's') << "at " << i + k;
            ASSERT_EQ(deliveries[i + k].worker, d.worker);
            ASSERT_EQ(deliveries[i + k].sequence, d.sequence);
        }
    }
    EXPECT_EQ(next, std::vector<int>(workers, perWorker));
    EXPECT_GT(passes, 0);
}

namespace {
class MultiThreadMode {
public:
    MultiThreadMode() { Coordinator::EnableMultiThread(true); }
    ~MultiThreadMode()
    {
        // Clear runs while the mode is still on, so it acts on this thread's own coordinator.
        Coordinator::Clear();
        Coordinator::EnableMultiThread(false);
    }
    MultiThreadMode(MultiThreadMode const&) = delete;
    MultiThreadMode& operator=(MultiThreadMode const&) = delete;
};
} // namespace

TEST_F(CoordinatorTest, MultiThreadModeGivesEachThreadItsOwnCoordinator)
{
    Recorder processWide("process", journal);
    processWide.AddSubscription("A");
    // Queued before the mode changes and left there, to show later that the switch neither loses
    // nor delivers it.
    coordinator.SendAsync(Make("A", "process"));

    Journal workerJournal;
    Coordinator* workerCoordinator = nullptr;
    {
        MultiThreadMode mode;
        Coordinator& mine = Coordinator::Instance();
        EXPECT_NE(&mine, &coordinator);
        // Asking again on the same thread must give the same object, or subscriptions and messages
        // could end up in different places.
        EXPECT_EQ(&Coordinator::Instance(), &mine);
        Recorder mainRecorder("main", journal);
        mainRecorder.AddSubscription("A");

        // The thread is joined at once, so its journal and the pointer it stores can be read
        // afterwards without a lock.
        std::thread([&] {
            Coordinator& theirs = Coordinator::Instance();
            workerCoordinator = &theirs;
            Recorder workerRecorder("worker", workerJournal);
            workerRecorder.AddSubscription("A");
            theirs.SendAsync(Make("A", "worker"));
            theirs.ProcessQueue();
            Coordinator::Clear();
            // The subscriber outlives the cleared coordinator and must not touch it.
        }).join();
        std::thread([] {
            // A thread that ends without Clear leaves nothing behind (LeakSanitizer).
            Coordinator::Instance().SendAsync(Make("A", "leftover"));
        }).join();

        mine.SendAsync(Make("A", "main"));
        mine.ProcessQueue();
    }
    // Only the address is compared, since the worker has already cleared its coordinator.
    EXPECT_NE(workerCoordinator, &coordinator);
    EXPECT_EQ(workerJournal, (Journal { "worker:A worker" }));
    EXPECT_EQ(journal, (Journal { "main:A main" }));

    // Back in process mode the process coordinator kept its queue.
    EXPECT_EQ(&Coordinator::Instance(), &coordinator);
    coordinator.ProcessQueue();
    EXPECT_EQ(journal, (Journal { "main:A main", "process:A process" }));
}
