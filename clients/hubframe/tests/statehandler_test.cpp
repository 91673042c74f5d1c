/*
 * Drives a StateHandler with bus messages and checks both what it posts in answer and the state it
 * ends in. The fixture copies a conditions file into a temporary folder and loads a fresh handler
 * from it for each test. A message is posted, passes of the main loop deliver it and then the
 * handler's answers, and the recorder keeps all of them in order. The handler lives for the whole
 * test, so tables of cases set the state back to Idle before each case.
 */
#include "busrecorder.h"
#include "casino_test_paths.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "hubframe/states/statehandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using hubframe::states::StateHandler;

// A handler that a test creates and destroys itself, so no progress or state is carried over from
// the process-wide one.
class OwnStateHandler : public StateHandler {
public:
    OwnStateHandler() = default;
};

using Texts = std::vector<std::string>;

class StateHandlerTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        std::filesystem::create_directories(At("install/xrs"));
        std::filesystem::copy_file(std::string(CASINO_TEST_DATA_DIR) + "/config_casino_conditions.xrs",
            At("install/xrs/config_casino_conditions.xrs"));
        // Load reads the copied file, so the copy has to be in place first.
        m_handler = std::make_unique<OwnStateHandler>();
        ASSERT_TRUE(m_handler->Load());
        // Delivers whatever loading may have queued, so that it cannot turn up in the first
        // listing a test takes.
        Passes();
    }
    void TearDown() override
    {
        m_handler.reset();
        TempFolder::TearDown();
    }
    // Posts each message in a pass of its own, then what follows is
    // delivered; the messages seen from the first one on.
    Texts After(std::vector<Texts> const& messages)
    {
        m_bus.Clear();
        for (auto const& message : messages) {
            // The first text is the message name and the rest are its arguments, so a message must
            // hold at least one text.
            Post(message.front(), Texts(message.begin() + 1, message.end()));
            Passes();
        }
        // An answer arrives a pass after the message that caused it; the second pass leaves room
        // for an answer to an answer.
        Passes(2);
        Texts seen;
        for (auto const& text : m_bus.Messages())
            seen.push_back(text);
        return seen;
    }
    std::string Current() const { return m_handler->GetCurrentStateName(); }

    HostGlobals m_globals;
    BusRecorder m_bus;
    std::unique_ptr<OwnStateHandler> m_handler;
};

TEST_F(StateHandlerTest, ATransitionWithTwoConditionsFiresOnceBothArrivedInEitherOrder)
{
    // These texts join name and arguments with spaces, so they cannot show where one argument
    // ends; the checks after the loop do that.
    Texts const fired { "Idle.ToReady first", "TaskHandler.Setup Lobby", "Idle.Left", "Ready.Entered ",
        "Split a  b c" };
    struct Case {
        char const* what;
        std::vector<Texts> messages;
    };
    Case const cases[] = {
        { "in order", { { "Login.Done" }, { "Games.Loaded" } } },
        { "reversed, with a repeat", { { "Games.Loaded" }, { "Games.Loaded" }, { "Login.Done" } } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case ends in Ready. Setting Idle again also forgets the conditions met so far.
        Post("State.SetState", { "Idle" });
        Passes(2);
        // All messages but the last. In the reversed case that is Games.Loaded twice, which must
        // not count as two conditions: two messages are seen and the state stays Idle.
        std::vector<Texts> first(c.messages.begin(), c.messages.end() - 1);
        Texts const before = After(first);
        EXPECT_EQ(before.size(), first.size()) << "nothing but the messages themselves";
        EXPECT_EQ(Current(), "Idle");

        Texts seen = After({ c.messages.back() });
        // Drops the triggering message itself, which is recorded ahead of the answers.
        seen.erase(seen.begin());
        // The transition's messages, then the old state's leaving, then the new one's entering.
        EXPECT_EQ(seen, fired);
        EXPECT_EQ(Current(), "Ready");
    }
    // A configured text splits at single spaces; a trailing space is an empty argument.
    EXPECT_EQ(m_bus.ArgumentsOf("Ready.Entered"), Texts { "" });
    // The second argument keeps its leading space, which is why the joined text above has two
    // spaces after the "a".
    EXPECT_EQ(m_bus.ArgumentsOf("Split"), (Texts { "a", " b c" }));
    EXPECT_EQ(m_bus.ArgumentsOf("TaskHandler.Setup"), Texts { "Lobby" });
}

TEST_F(StateHandlerTest, ReenteringAStateStartsItsTransitionsAfresh)
{
    // Login.Done is met in Idle, but going to Help and back forgets it, so Games.Loaded alone does
    // not lead to Ready. The Login.Done that follows completes the pair.
    After({ { "Login.Done" }, { "Help.Open" }, { "Back" }, { "Games.Loaded" } });
    EXPECT_EQ(Current(), "Idle");
    After({ { "Login.Done" } });
    EXPECT_EQ(Current(), "Ready");
}

TEST_F(StateHandlerTest, TriggersMatchExactTextsOrBareNames)
{
    struct Case {
        char const* what;
        std::vector<Texts> messages;
        char const* state;
    };
    Case const cases[] = {
        { "a bare name matches any arguments", { { "Help.Open", "x", "y" } }, "Help" },
        { "a bare name matches the name alone", { { "Pick" } }, "Bare" },
        { "an exact trigger keeps the bare one from being tried", { { "Pick", "one" } }, "Idle" },
        { "other arguments fall back to the bare name", { { "Pick", "two" } }, "Bare" },
        { "the exact text with the rest of its transition", { { "Also.Needed" }, { "Pick", "one" } }, "Exact" },
        { "one argument is not two", { { "Also.Needed" }, { "Pick", "one", "more" } }, "Bare" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts in Idle with no condition met, so an Also.Needed from one case cannot
        // help the next.
        After({ { "State.SetState", "Idle" } });
        After(c.messages);
        EXPECT_EQ(Current(), c.state);
    }
}

TEST_F(StateHandlerTest, ATargetNamingNoStateLeavesNoneUntilSetStateNamesOne)
{
    ox::log::CaptureSink logged;
    // The transition is carried out although its target is unknown, which leaves the handler with
    // an empty state name.
    After({ { "Go.Nowhere" } });
    EXPECT_EQ(Current(), "");
    EXPECT_TRUE(logged.Contains("hubframe.statehandler: OnEvent: Changed to undefined state (Nowhere)"));
    // Without a state nothing is matched.
    EXPECT_EQ(After({ { "Help.Open" } }), Texts { "Help.Open" });
    EXPECT_EQ(After({ { "State.Debug" } }), (Texts { "State.Debug", "    StateHandler:: No current state" }));

    // Entered once, without leaving messages.
    EXPECT_EQ(After({ { "State.SetState", "Help" } }), (Texts { "State.SetState Help", "Help.Entered" }));
    // Help is dropped without its leaving messages, and the unknown name leaves no current state.
    EXPECT_EQ(After({ { "State.SetState", "Missing" } }), Texts { "State.SetState Missing" });
    EXPECT_EQ(Current(), "");
    // Without an argument the request is ignored.
    EXPECT_EQ(After({ { "State.SetState" } }), Texts { "State.SetState" });
}

TEST_F(StateHandlerTest, StepModeHoldsTransitionsOnlyInDebugMode)
{
    // Step mode is on but debug mode is not, so Help.Open goes through at once.
    After({ { "State.EnableStepMode" } });
    After({ { "Help.Open" } });
    EXPECT_EQ(Current(), "Help");

    // Step mode is still on from the start of the test, so enabling debug is enough to hold the
    // next transition.
    After({ { "State.SetState", "Idle" }, { "State.EnableDebug" } });
    Texts const held = After({ { "Help.Open" } });
    EXPECT_EQ(held, (Texts { "Help.Open", "State.Debug WaitingForStep Catch" }));
    EXPECT_EQ(Current(), "Idle");

    // Naming the held transition releases it: its own message, the leaving message, the debug
    // reports, then the entering message.
    Texts const released = After({ { "State.NextStep", "Catch" } });
    EXPECT_EQ(released,
        (Texts { "State.NextStep Catch", "Idle.Catched", "Idle.Left", "State.Debug NewState Help",
            "State.Debug NextState Idle", "State.Debug Catch Idle Back", "Help.Entered" }));
    EXPECT_EQ(Current(), "Help");

    // Any other argument only sends the leaving messages and drops the held transition.
    After({ { "State.SetState", "Idle" }, { "State.DisableDebug" }, { "State.EnableDebug" } });
    // Step mode outlasts switching debug off and on, so the completed transition to Ready is held.
    After({ { "Login.Done" }, { "Games.Loaded" } });
    EXPECT_EQ(Current(), "Idle");
    Texts const dropped = After({ { "State.NextStep", "Other" } });
    EXPECT_EQ(dropped, (Texts { "State.NextStep Other", "Idle.Left" }));
    EXPECT_EQ(After({ { "State.NextStep", "Transition" } }), Texts { "State.NextStep Transition" });
    EXPECT_EQ(Current(), "Idle");
}

TEST_F(StateHandlerTest, DebugListsTheCurrentStatesProgress)
{
    After({ { "Login.Done" } });
    Texts listing = After({ { "State.Debug" } });
    // Compares the echoed request and the first four lines of the listing; the rest is left open.
    // The minimum keeps a shorter listing from being padded with empty texts.
    listing.resize(std::min<size_t>(listing.size(), 5));
    EXPECT_EQ(listing,
        (Texts { "State.Debug", "   StateHandler.CurrentState: Idle", "   StateHandler.TransitionWaiting: Ready",
            "      Games.Loaded  =  Waiting", "      Login.Done  =    OK" }));
}

TEST_F(StateHandlerTest, LoadFailsWithoutTheFileOrItsChunk)
{
    ox::log::CaptureSink logged;
    std::filesystem::remove(At("install/xrs/config_casino_conditions.xrs"));
    // SetUp has already loaded this handler once; a failed reload also clears the current state.
    EXPECT_FALSE(m_handler->Load());
    EXPECT_TRUE(logged.Contains("Load(): Failed to load (xrs/config_casino_conditions.xrs)"));
    EXPECT_EQ(Current(), "");

    // A readable file that lacks the States chunk fails later than a missing one, with a message
    // of its own.
    Put(At("install/xrs/config_casino_conditions.xrs"), "{ = Conditions\n}\n");
    EXPECT_FALSE(m_handler->Load());
    EXPECT_TRUE(logged.Contains("Setup: unable to enter chunk (States)"));

    // Something other than a state after the last one.
    Put(At("install/xrs/config_casino_conditions.xrs"),
        "{ = States\nInitialState = A\n{ = State, A\n}\nStray = 1\n}\n");
    EXPECT_FALSE(m_handler->Load());
    EXPECT_TRUE(logged.Contains("Setup(): Unable to find condition section"));
}

} // namespace
