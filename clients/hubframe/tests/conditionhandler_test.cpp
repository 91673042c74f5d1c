/*
 * Drives a ConditionHandler with messages on the bus and checks which replies come back. The
 * fixture copies a condition file into a temporary install folder, loads it and freezes the clock,
 * so time passes only when a test advances it. After() posts messages one pass at a time and
 * returns the replies, while Later() moves the clock and returns what arrived. The expected texts
 * depend on the conditions in the copied file, where Both waits for A.Done and B.Done and Shared
 * needs A.Done alone.
 */
#include "busrecorder.h"
#include "casino_test_paths.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "hubframe/condition/conditionhandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using hubframe::condition::ConditionHandler;

class OwnConditionHandler : public ConditionHandler {
public:
    OwnConditionHandler() = default;
};

using Texts = std::vector<std::string>;

class ConditionHandlerTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // Time-outs are checked to the millisecond.
        m_clock.Freeze();
        std::filesystem::create_directories(At("install/xrs"));
        // copy_file does not create folders, and Load() reads the copied file, so these steps must
        // keep their order.
        std::filesystem::copy_file(std::string(CASINO_TEST_DATA_DIR) + "/config_casino_conditions.xrs",
            At("install/xrs/config_casino_conditions.xrs"));
        m_handler = std::make_unique<OwnConditionHandler>();
        ASSERT_TRUE(m_handler->Load());
        Passes();
    }
    void TearDown() override
    {
        // The handler is gone before the last pass and before the base class tears down.
        m_handler.reset();
        Passes();
        TempFolder::TearDown();
    }
    // Posts each message in a pass of its own; what the handler posted in return.
    Texts After(std::vector<Texts> const& messages)
    {
        // Replies are read from the recorder at the end, so messages left from earlier calls must
        // go first.
        m_bus.Clear();
        Texts posted;
        for (auto const& message : messages) {
            Post(message.front(), Texts(message.begin() + 1, message.end()));
            // Rebuilds the text under which the recorder lists the message: { "Pick", "one" }
            // becomes "Pick one", which Replies() can then leave out.
            std::string text = message.front();
            for (size_t i = 1; i < message.size(); ++i)
                text += " " + message[i];
            posted.push_back(text);
            Passes();
        }
        Passes(2);
        return Replies(posted);
    }
    // The recorder also holds the posted messages. They are dropped by their text, so a reply that
    // reads exactly like a posted message would be dropped too; the rest keep their order.
    Texts Replies(Texts const& posted) const
    {
        Texts replies;
        for (auto const& text : m_bus.Messages())
            if (std::find(posted.begin(), posted.end(), text) == posted.end())
                replies.push_back(text);
        return replies;
    }
    // Passes `ms` later on the clock; what arrived meanwhile.
    Texts Later(uint32_t ms)
    {
        m_bus.Clear();
        m_clock.Advance(ms);
        Passes();
        return m_bus.Messages();
    }

    HostGlobals m_globals;
    FakeClock m_clock;
    BusRecorder m_bus;
    std::unique_ptr<OwnConditionHandler> m_handler;
};

TEST_F(ConditionHandlerTest, AConditionIsFulfilledOnceByAllItsEventsInAnyOrder)
{
    Texts const both { "Both.Fulfilled now" };
    struct Case {
        char const* what;
        std::vector<Texts> messages;
        Texts replies;
    };
    // Replies are compared in order. With A.Done first, Shared answers before B.Done completes
    // Both; with B.Done first, A.Done completes both conditions and Both is reported ahead of
    // Shared. Name and arguments must match together, so "Ping x" does not count as "Ping".
    Case const cases[] = {
        { "in order", { { "A.Done" }, { "B.Done" } }, { "Shared.Fulfilled", "Both.Fulfilled now" } },
        { "reversed", { { "B.Done" }, { "A.Done" } }, { "Both.Fulfilled now", "Shared.Fulfilled" } },
        { "a repeat counts once", { { "A.Done" }, { "A.Done" } }, { "Shared.Fulfilled" } },
        { "armed before any start", { { "B.Done" } }, {} },
        { "a bare name does not match with arguments", { { "Ping", "x" } }, {} },
        { "the bare name alone", { { "Ping" } }, { "Bare.Fulfilled" } },
        { "an event with other arguments", { { "A.Done", "late" } }, {} },
        { "an event written with its argument", { { "Pick", "two" }, { "Pick", "one" } },
            { "WithArgument.Fulfilled" } },
        { "a name holding the whole text", { { "Pick one" } }, { "WithArgument.Fulfilled" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset, a condition fulfilled in one case would stay silent in the next.
        After({ { "Conditions.ResetAll" } });
        EXPECT_EQ(After(c.messages), c.replies);
    }
    // Fulfilled stays fulfilled until reset.
    After({ { "Conditions.ResetAll" }, { "A.Done" }, { "B.Done" } });
    EXPECT_EQ(After({ { "A.Done" }, { "B.Done" } }), Texts {});
    // Only Both is reset. Shared is still fulfilled and does not answer the next A.Done, which
    // leaves a single reply.
    After({ { "Condition.Reset", "Both" } });
    EXPECT_EQ(After({ { "A.Done" }, { "B.Done" } }), both);
}

TEST_F(ConditionHandlerTest, StartDiscardsTheProgressSoFar)
{
    // The first A.Done fulfils Shared and counts towards Both until the start of Both discards it.
    // B.Done is then not enough, and the later A.Done completes Both without a second reply from
    // Shared.
    After({ { "A.Done" }, { "Condition.Start", "NoTimeout" }, { "Condition.Start", "Both" } });
    EXPECT_EQ(After({ { "B.Done" } }), Texts {});
    EXPECT_EQ(After({ { "A.Done" } }), Texts { "Both.Fulfilled now" });
}

TEST_F(ConditionHandlerTest, TimeOutsPassUnderTheTimersTick)
{
    struct Case {
        char const* what;
        Texts start;
        int64_t timeout; // -1: none
    };
    Case const cases[] = {
        { "given time-out", { "Condition.Start", "Both", "3000" }, 3000 },
        { "configured time-out", { "Condition.Start", "Both" }, 5000 },
        { "a text that is no number: 0 ms", { "Condition.Start", "Both", "soon" }, 0 },
        { "nothing configured", { "Condition.Start", "NoTimeout" }, -1 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Texts const started = After({ c.start });
        if (c.timeout == 0) {
            // Passes at the next tick of the timer.
            EXPECT_EQ(started, Texts { "Both.TimedOut" });
        } else if (c.timeout > 0) {
            // The limit is checked from both sides: for 3000, nothing after 2999 ms and the
            // time-out 1 ms later. The values 0 and -1 never get here, so the subtraction cannot
            // wrap.
            EXPECT_EQ(Later(static_cast<uint32_t>(c.timeout) - 1), Texts {});
            EXPECT_EQ(Later(1), Texts { "Both.TimedOut" });
        }
        // A time-out is reported once and does not repeat. For the case with -1 this is the whole
        // check.
        EXPECT_EQ(Later(100000), Texts {});
    }
    // Fulfilled before its time-out, the condition still reports the time-out.
    After({ { "Condition.Start", "Both", "1000" }, { "A.Done" }, { "B.Done" } });
    EXPECT_EQ(Later(1000), Texts { "Both.TimedOut" });
    // A reset in between stops it.
    After({ { "Condition.Start", "Both", "1000" }, { "Condition.Reset", "Both" } });
    EXPECT_EQ(Later(1000), Texts {});
    // After the time-out the condition counts afresh.
    After({ { "A.Done" }, { "Condition.Start", "Both", "10" } });
    Later(10);
    EXPECT_EQ(After({ { "B.Done" } }), Texts {});
}

TEST_F(ConditionHandlerTest, DebugListsTheEventsOfOneCondition)
{
    EXPECT_EQ(After({ { "Condition.Debug", "Unknown" } }), Texts {});
    After({ { "B.Done" } });
    EXPECT_EQ(After({ { "Condition.Debug", "Both" } }),
        (Texts { "   Condition.Debug: A.Done = Waiting", "   Condition.Debug: B.Done = OK" }));
}

TEST_F(ConditionHandlerTest, ControlMessagesAreNotEvents)
{
    // The event has the same text as the control message posted below. Watch.Fired must not
    // appear, because the handler does not count its own control messages as events.
    Put(At("install/xrs/config_casino_conditions.xrs"),
        "{ = Conditions\n"
        "{ = Condition, Watch\n"
        "Event = \"Condition.Start Watch\"\n"
        "Command = Watch.Fired\n"
        "}\n"
        "}\n");
    ASSERT_TRUE(m_handler->Load());
    EXPECT_EQ(After({ { "Condition.Start", "Watch" } }), Texts {});
}

TEST_F(ConditionHandlerTest, LoadFailsWithoutTheFileOrItsChunk)
{
    ox::log::CaptureSink logged;
    std::filesystem::remove(At("install/xrs/config_casino_conditions.xrs"));
    EXPECT_FALSE(m_handler->Load());
    EXPECT_TRUE(
        logged.Contains("hubframe.conditionhandler: Load(): Failed to load (xrs/config_casino_conditions.xrs)"));
    // After a failed load the conditions loaded in SetUp() no longer answer.
    EXPECT_EQ(After({ { "A.Done" }, { "B.Done" } }), Texts {});

    Put(At("install/xrs/config_casino_conditions.xrs"), "{ = States\n}\n");
    EXPECT_FALSE(m_handler->Load());
    EXPECT_TRUE(logged.Contains("Setup: unable to enter chunk (Conditions)"));
}

TEST(ConditionTimeoutText, ReadsTheLeadingDigits)
{
    struct Case {
        char const* text;
        int32_t value;
    };
    // Reading stops at the first character that is not a digit, so "250ms" gives 250 and "-5"
    // gives 0. A number too large for the type is held at INT32_MAX.
    for (Case const& c : { Case { "5000", 5000 }, Case { "250ms", 250 }, Case { "", 0 }, Case { "-5", 0 },
             Case { "abc", 0 }, Case { "99999999999", INT32_MAX } })
        EXPECT_EQ(ConditionHandler::ParseTimeout(c.text), c.value) << c.text;
}

} // namespace
