/*
 * Tests the recording of input to a text file and its playback, from the parsing of one line up to
 * a whole typed session. InputReplay is a single shared object, so the fixture empties and
 * restarts it before each test and ends it afterwards. Time comes from a fake clock that the tests
 * move forward: a line is handed out by the playback callbacks once its time has passed. Recording
 * and playback exclude each other, and Exit has to end one before Init and the other can begin.
 */
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/inputreplay.h"
#include "groundwork/gui/keyboard.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/window/window.h"
#include "platform/window/windowinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace input = platform::windowinput;

namespace {

// One keyboard event as it came out of playback, with the time of the poll that returned it, not
// the time written in the file.
struct Played {
    uint32_t at;
    KeyboardEvent::State state;
    bool special;
    std::string text;
    SpecialKey key;
    bool operator==(Played const&) const = default;
};

// Lets a failed comparison print the events in readable form.
std::ostream& operator<<(std::ostream& out, Played const& p)
{
    return out << p.at << ":" << p.state << "," << p.special << ",'" << p.text << "'," << p.key;
}

class InputReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("XDG_RUNTIME_DIR", m_folder.Path().c_str(), 1);
        // Ends whatever an earlier test left running, since the replay object is shared by all of
        // them.
        Replay().Exit();
        // Lines left queued by an earlier test play out here.
        Replay().StartPlayback("");
        KeyboardEvent event;
        SpecialKey key;
        bool pressed;
        // Moves the clock so far ahead that the lines still queued are due and can be taken out.
        m_clock.Advance(0x7FFFFFFF);
        // The body is empty because the calls themselves remove the lines. Key states are asked
        // for only when no event is left, and the loop ends when both have nothing more.
        while (Replay().KeyboardEventPlaybackCallback(event) || Replay().KeyboardStatePlaybackCallback(key, pressed)) {
        }
        // Ends the playback used for emptying, then starts afresh for the test itself.
        Replay().Exit();
        Replay().Init();
    }
    void TearDown() override { Replay().Exit(); }

    static InputReplay& Replay() { return InputReplay::Instance(); }

    std::string Write(std::string const& text)
    {
        std::string const path = m_folder / "input.txt";
        // Binary mode keeps the line ends exactly as the test wrote them. The temporary stream
        // closes here, so the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Plays the queued keyboard lines: what comes out at each of `times`.
    std::vector<Played> Play(std::vector<uint32_t> const& times)
    {
        std::vector<Played> played;
        uint32_t now = 0;
        for (uint32_t const time : times) {
            // The times count from the start, but the clock takes steps, so 500 followed by 1500
            // advances by 1000. They have to ascend, because the unsigned difference would
            // otherwise wrap around.
            m_clock.Advance(time - now);
            now = time;
            KeyboardEvent event;
            // Takes out everything that is due, so several lines can carry the same poll time.
            while (Replay().KeyboardEventPlaybackCallback(event))
                played.push_back(Played { time, event.state, event.special, event.text, event.key });
        }
        return played;
    }

    ScratchFolder m_folder;
    FakeClock m_clock;
};

} // namespace

TEST(ReplayLine, ParsesTheThreeFormsAndRefusesTheRest)
{
    struct Case {
        char const* line;
        bool accepted;
        ReplayLine::Kind kind;
        uint32_t time;
        int32_t values[4];
    };
    // M and K lines need four numbers and S lines two, with the rest read as 0. Times go up to
    // 4294967295, the largest unsigned 32-bit number, and values must fit a signed one, so
    // 2147483648 is refused.
    Case const cases[] = {
        { "M:10 1,-2,3,4\r\n", true, ReplayLine::Mouse, 10, { 1, -2, 3, 4 } },
        { "K:4294967295 1,1,-1,3\n", true, ReplayLine::Key, 4294967295u, { 1, 1, -1, 3 } },
        { "S:7 16,1", true, ReplayLine::KeyState, 7, { 16, 1, 0, 0 } },
        { "S:  7   16,1", true, ReplayLine::KeyState, 7, { 16, 1, 0, 0 } },
        { "K:4294967296 1,1,-1,3\n", false, ReplayLine::Key, 0, {} },
        { "K:1 2147483648,1,-1,3\n", false, ReplayLine::Key, 0, {} },
        { "K:1 -2147483649,1,-1,3\n", false, ReplayLine::Key, 0, {} },
        { "K:-1 1,1,-1,3\n", false, ReplayLine::Key, 0, {} },
        { "K:1 1,1,-1\n", false, ReplayLine::Key, 0, {} },
        { "K:1 1;1,-1,3\n", false, ReplayLine::Key, 0, {} },
        { "X:1 1,1,1,1\n", false, ReplayLine::Key, 0, {} },
        { "M1 1,1,1,1\n", false, ReplayLine::Key, 0, {} },
        { "M:\n", false, ReplayLine::Key, 0, {} },
        { "M:99999999999999999999999 1,1,1,1\n", false, ReplayLine::Key, 0, {} },
    };
    for (Case const& c : cases) {
        ReplayLine line;
        ASSERT_EQ(ParseReplayLine(c.line, line), c.accepted) << c.line;
        // After a refusal the line's content is not looked at, so the remaining columns of those
        // rows are only fillers.
        if (!c.accepted)
            continue;
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.time, c.time) << c.line;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(line.values[i], c.values[i]) << c.line << " value " << i;
    }
}

TEST_F(InputReplayTest, KeyboardLinesPlayAtTheirTimesWithTheirEdgeCases)
{
    // The digits alone reach the maximum length, so with the text around them the line is
    // certainly over it.
    std::string const longLine = "K:1 1,0," + std::string(InputReplay::kMaxLineLength, '7') + ",0\r\n";
    Replay().StartPlayback(Write("K:1000 1,1,-1,3\r\n" // special key: empty text
                                 "K:1000 1,0,233,0\r\n" // same time: same frame, file order
                                 "K:2000 7,0,97,0\r\n" // state neither 0 nor 1
                                 "\n" // too short
                                 "Q:2000 1,1,1,1\r\n" // unknown kind
        + longLine + // too long
        "K:4294967296 1,0,98,0\r\n" // time beyond 32 bits
        "K:4000 1,0,1114112,0\r\n" // beyond Unicode: empty text
        "K:4500 1,0,99,0")); // no line feed: not used
    // Both lines of time 1000 come out at the 1500 poll. 233 is U+00E9, two bytes in UTF-8, and
    // 1114112 is 0x110000, one past the last code point. State 7 turns into None. The poll at 3500
    // gives nothing, as the lines between are dropped.
    std::vector<Played> const expected {
        { 1500, KeyboardEvent::Pressed, true, "", XKEY_ENTER },
        { 1500, KeyboardEvent::Pressed, false, "\xC3\xA9", XKEY_NONE },
        { 2500, KeyboardEvent::None, false, "a", XKEY_NONE },
        { 4200, KeyboardEvent::Pressed, false, "", XKEY_NONE },
    };
    // The fake clock moves with real time too: steps are far apart.
    EXPECT_EQ(Play({ 500, 1500, 2500, 3500, 4200, 9000 }), expected);
}

TEST_F(InputReplayTest, MouseLinesOnlyOnChangeAndPlaybackFollowsTheClock)
{
    std::string const path = m_folder / "mouse.txt";
    Replay().StartRecording(path);
    Replay().StartPlayback(path); // ignored while recording
    EXPECT_FALSE(Replay().IsReplaying());
    Replay().MouseRecordCallback(1, 2, 0, 0);
    // Repeats the same position and buttons, which must add no line: the file has two lines after
    // three calls.
    Replay().MouseRecordCallback(1, 2, 0, 0);
    m_clock.Advance(1000);
    Replay().MouseRecordCallback(1, 2, 1, 0);
    Replay().Exit();
    unsigned first = 0, second = 0;
    char tail[8] = {};
    std::string const text = ScratchFolder::Read(path);
    // The times are not known beforehand and are read back from the text. The three conversions
    // are both times and one character that shows the second line goes on after the buttons.
    ASSERT_EQ(std::sscanf(text.c_str(), "M:%u 1,2,0,0\r\nM:%u 1,2,1,%1s", &first, &second, tail), 3) << text;
    // At least 1000, not exactly, because real time passes on the fake clock as well.
    EXPECT_GE(second - first, 1000u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

    Replay().Init();
    Replay().StartPlayback(path);
    Replay().StartRecording(m_folder / "other.txt"); // ignored while playing
    EXPECT_FALSE(Replay().IsRecording());
    int x = 0, y = 0, buttons = 0, wheel = 0;
    std::vector<int> seen;
    // The calls happen at about 1, 1001 and 1501 ms. The pressed button was recorded some 1000 ms
    // after the first line and is expected in the third call only.
    for (uint32_t step : { 1u, 1000u, 500u }) {
        m_clock.Advance(step);
        ASSERT_TRUE(Replay().MousePlaybackCallback(x, y, buttons, wheel));
        seen.push_back(buttons);
    }
    // First call after time 0 takes the first line; the second line (time
    // 10) takes effect once 10 ms have passed.
    EXPECT_EQ(seen, (std::vector<int> { 0, 0, 1 }));
    EXPECT_EQ(x, 1);
}

TEST_F(InputReplayTest, ARecordedSessionReplaysItsEventsAndKeyStates)
{
    HostGlobals globals;
    ASSERT_TRUE(InitClientGUI(800, 600));
    auto* window = static_cast<platform::WindowHandle>(sglb->mainWindow);
    std::string const path = m_folder / "session.txt";
    Replay().StartRecording(path);
    // Two passes of the main handler, so that the events just pushed are received and processed
    // before the clock moves on.
    auto frame = [] {
        for (int i = 0; i < 2; ++i)
            xHandler();
    };
    // F5 is held down over the typing of z and released about 2000 ms later, while Tab is never
    // released. This gives the playback key states that last longer than a single event.
    input::PushKey(window, input::VK_F5, true);
    frame();
    m_clock.Advance(1000);
    input::PushKey(window, 'Z', true);
    input::PushText(window, "z");
    input::PushKey(window, 'Z', false);
    frame();
    m_clock.Advance(1000);
    input::PushKey(window, input::VK_F5, false);
    input::PushKey(window, input::VK_TAB, true);
    frame();
    KeyboardEvent event;
    std::vector<std::string> recorded;
    // Read before xExit, since the keyboard and its queue belong to the GUI that is about to end.
    while (glb->keyboard->GetNextEvent(event))
        recorded.push_back(std::to_string(event.state) + event.text + std::to_string(event.key));
    Replay().Exit();
    xExit();

    // A fresh keyboard replays what was typed, at the same times.
    ASSERT_TRUE(InitClientGUI(800, 600));
    Replay().Init();
    Replay().StartPlayback(path);
    std::vector<std::string> replayed;
    std::vector<bool> f5;
    // The input was recorded at about 0, 1000 and 2000 ms and is polled at 500, 1500 and 2500,
    // which leaves half a second for the real time that also passes. No input is pushed here, so
    // whatever arrives comes from the file.
    for (uint32_t step : { 500u, 1000u, 1000u }) {
        m_clock.Advance(step);
        xHandler();
        f5.push_back(glb->keyboard->IsSpecialKeyPressed(XKEY_F5));
        while (glb->keyboard->GetNextEvent(event))
            replayed.push_back(std::to_string(event.state) + event.text + std::to_string(event.key));
    }
    EXPECT_EQ(replayed, recorded);
    // F5 is down at 500 and still at 1500, and its release at about 2000 shows at 2500.
    EXPECT_EQ(f5, (std::vector<bool> { true, true, false }));
    EXPECT_TRUE(glb->keyboard->IsSpecialKeyPressed(XKEY_TAB));
    xExit();
}
