/*
 * Tests sprites, resource-driven animations and queued scrolling messages without a screen. The
 * fixture writes a small resource file and a frame sheet, loads them, and makes a dialog to hold
 * the controls. Time stands still until a test moves the clock; the frame tick and then the object
 * timers are updated by hand, which steps an animation or lets the scroll handler look at its
 * text. What an animation shows is read from the background clip of its control, and its state
 * reports gather in one list shared by the tests.
 */
#include "common/widgets/animationcontrol.h"
#include "common/widgets/controlsprite.h"
#include "common/widgets/scrollhandler.h"
#include "groundwork/core/tick.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/scrolltext.h"
#include "groundwork/gui/static.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/tests/resourcefixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Left edges of the sprite's frames, in frame order; they show how Create cut the sheet.
std::vector<int32_t> Xs(CControlSprite const& sprite)
{
    std::vector<int32_t> xs;
    for (TPoint const& p : sprite.GetFrames())
        xs.push_back(p.x);
    return xs;
}

// What the animation callbacks received.
std::vector<ANIMSTATE> s_states;
// A plain function, as the callback carries no fixture; hence the list at file level, which must
// be cleared before each run that checks it.
void RecordState(void*, CAnimationControl*, ANIMSTATE state) { s_states.push_back(state); }

// A dialog with a static IDC_FRONT and the animation items of `items`
// over a sheet of six 10 x 10 frames, three to a row, frame i red i + 1.
class Widgets : public GuiResources {
protected:
    // The base SetUp may skip the test, but a skip there only returns from that function, so it is
    // asked again here before anything is built on it.
    void SetUp() override
    {
        GuiResources::SetUp();
        if (IsSkipped())
            return;
        // Pixel (10, 10) gives 10 / 10 * 3 + 10 / 10 + 1 = 5, the red of frame 4. Counting from 1
        // keeps frame 0 from being plain black.
        Put("frames.png", Png(30, 20, [](int x, int y) { return Rgba(uint8_t(y / 10 * 3 + x / 10 + 1), 0, 0, 255); }));
        s_states.clear();
        // Frame delays count only the time the test moves on, however slow the machine.
        m_clock.Freeze();
    }
    // The dialog goes before the resources it was made from, and both go before the base class
    // cleans up. Controls local to a test body are already gone by then.
    void TearDown() override
    {
        if (!IsSkipped()) {
            m_dialog.Destroy();
            m_res.Free();
        }
        GuiResources::TearDown();
    }
    // `items` lands inside the Data chunk, so each entry must end with its own newline. False when
    // the file doesn't load or the dialog can't be made; the dialog is tried only after a
    // successful load.
    bool Build(std::string const& items)
    {
        Put("game.xrs",
            "{ = Defines\nIDD_W = 10\nIDC_FRONT = 1\n}\n{ = Bitmaps\nFrames = frames.png, 0, 0, -1, -1\n}\n"
            "{ = Window, IDD_W\nCreate = 0, 0, 0, 300, 200, 0\n{ = Static, IDC_FRONT\nCreate = t, 0, 0, 20, 20\n}\n}\n"
            "{ = Data\n"
                + items + "}\n");
        return m_res.Load("game.xrs") == 1 && m_dialog.Create(&m_res, 10, nullptr, 0, nullptr) == 1;
    }
    // The frame the control shows: the corner of its background clip.
    static int Shown(CAnimationControl const& animation)
    {
        // The reverse of the sheet's layout: a clip at left 20, top 10 is 10 / 10 * 3 + 20 / 10 =
        // frame 5.
        CRect const& clip = animation.GetControl()->GetBkgClip();
        return clip.top / 10 * 3 + clip.left / 10;
    }
    // The frames shown after each of `ticks` frame delays of 100 ms.
    std::vector<int> Run(CAnimationControl& animation, int ticks)
    {
        std::vector<int> shown;
        for (int i = 0; i < ticks; ++i) {
            // The order matters: the clock moves, the tick takes up the new time, and only then do
            // the timers run. Each round is thus one full delay of an animation whose resource
            // entry says 100.
            m_clock.Advance(100);
            m_frameTick.Update();
            xUpdateObjTimers();
            shown.push_back(Shown(animation));
        }
        return shown;
    }
    // Updates the timers once without moving the clock, so that the first delay of Run is a whole
    // one. That is why a forward run still shows frame 0 after its first delay.
    void StartAndCount(CAnimationControl& animation, ANIMSTYLE style)
    {
        animation.Start(style, 1, -1);
        m_frameTick.Update();
        xUpdateObjTimers(); // the new timer counts from here
    }

    FakeClock m_clock;
    Tick m_frameTick { true };
    CResData m_res;
    CDialog m_dialog;
};

// Sheet, position (20, 30), frames of 10 x 10, six of them, 100 ms each, steps of 0 in x and y;
// the last value names the control that must stay in front.
std::string const kSpin = "Spin = Frames, 20, 30, 10, 10, 6, 100, 0, 0, 0, IDC_FRONT\n";

} // namespace

TEST(ControlSprite, FramesFromTheSheetOrAListEndedByMinusOne)
{
    HostGlobals host;
    ManagedBitmap sheet(BitmapManager::Instance().Create(400, 20));
    ASSERT_NE(sheet, nullptr);
    CControlSprite strip;
    // With no list the frames are cut from the sheet: 400 / 80 = 5, at 0, 80, 160, 240 and 320.
    ASSERT_EQ(strip.Create(sheet.get(), nullptr, 80, 20, 5, 6, 0, 0, 0), 1);
    EXPECT_EQ(Xs(strip), std::vector<int32_t>({ 0, 80, 160, 240, 320 }));
    EXPECT_EQ(strip.GetPositionX(), 5);
    strip.SetCurrentFrame(2);
    EXPECT_EQ(strip.GetBkgClip().left, 160);
    // The clip asked for is a pixel wider than the control, which trims it.
    EXPECT_EQ(strip.GetBkgClip().Width(), 80);
    strip.SetCurrentFrame(5);
    EXPECT_EQ(strip.GetBkgClip().left, 160) << "no frame 5";

    TPoint const two[] = { { 0, 0 }, { 10, 0 }, { -1, -1 } };
    // A -1 in either coordinate ends the list: (10, -1) is no frame, so only (0, 0) is left.
    TPoint const one[] = { { 0, 0 }, { 10, -1 } };
    CControlSprite listed;
    ASSERT_EQ(listed.Create(sheet.get(), two, 10, 10, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(Xs(listed), std::vector<int32_t>({ 0, 10 }));
    ASSERT_EQ(listed.Create(sheet.get(), one, 10, 10, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(Xs(listed), std::vector<int32_t>({ 0 }));

    ox::log::CaptureSink sink;
    CControlSprite empty;
    // A frame width of 0 can't divide the sheet; Create returns 0 and logs it.
    EXPECT_EQ(empty.Create(sheet.get(), nullptr, 0, 10, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(sink.Contains("CControlSprite::Create:"));
}

TEST_F(Widgets, AnimationsRunTheirStyles)
{
    ASSERT_TRUE(Build(kSpin));
    CAnimationControl animation;
    // The entry is named "Spin" in the file: names are matched whatever their case, here and in
    // Is().
    ASSERT_EQ(animation.Create(&m_res, "spin", &m_dialog, 1, &RecordState, nullptr, 1), 1);
    EXPECT_EQ(animation.GetNumFrames(), 6);
    EXPECT_EQ(animation.Is("SPIN"), 1);
    ASSERT_NE(animation.GetControl(), nullptr);
    EXPECT_EQ(animation.GetControl()->GetX(), 20);
    // The named control stays in front of the animation.
    EXPECT_EQ(m_dialog.CntrlAt(m_dialog.NumCntrls() - 1), m_dialog.GetCtrl(1));

    struct Case {
        char const* title;
        ANIMSTYLE style;
        int32_t stopAt;
        int ticks;
        std::vector<int> shown;
        std::vector<ANIMSTATE> states;
        int32_t current; // after the run
    };
    // In "forward once" six delays show frames 0 to 5, and the last two stay on 5, with state 0
    // reported once. The loop goes back to 0 at the seventh delay and reports 1 instead. After its
    // eighth it shows frame 1 while the current frame is already 2: during a run the current frame
    // is the next to be shown.
    Case const cases[] = {
        { "forward once", 1, -1, 8, { 0, 1, 2, 3, 4, 5, 5, 5 }, { 0 }, 5 },
        { "forward and back once", 0, -1, 12, { 0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 0, 0 }, { 0 }, 5 },
        { "backward once", 2, -1, 8, { 5, 4, 3, 2, 1, 0, 0, 0 }, { 0 }, 0 },
        { "stop frame 3", 1, 3, 6, { 0, 1, 2, 3, 3, 3 }, { 0 }, 3 },
        { "a loop", 4, -1, 8, { 0, 1, 2, 3, 4, 5, 0, 1 }, { 1 }, 2 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        // Emptied per case, so the comparison sees the reports of this run alone.
        s_states.clear();
        // Set for each case, -1 for no stop frame, so no case depends on the one before it.
        animation.StopAtFrame(c.stopAt);
        StartAndCount(animation, c.style);
        EXPECT_EQ(Run(animation, c.ticks), c.shown);
        EXPECT_EQ(s_states, c.states);
        EXPECT_EQ(animation.GetCurrentFrame(), c.current);
        animation.Stop();
    }
    animation.StopAtFrame(-1);

    // Back and forth without end.
    s_states.clear();
    StartAndCount(animation, 3);
    // Forty delays are more than three times the twelve that the single round trip was given, yet
    // no state is reported.
    Run(animation, 40);
    EXPECT_TRUE(animation.IsAnimating());
    EXPECT_TRUE(s_states.empty());

    // Without animating, the final picture at once.
    animation.Start(1, 0, -1);
    EXPECT_FALSE(animation.IsAnimating());
    EXPECT_EQ(Shown(animation), 5);
    EXPECT_EQ(s_states, std::vector<ANIMSTATE>({ 0 }));
    // A frame number past the sixth leaves the picture as it was.
    animation.StopAndShowFrame(9);
    EXPECT_EQ(Shown(animation), 5) << "no frame 9";
    animation.StopAndShowFrame(4);
    EXPECT_EQ(Shown(animation), 4);
    animation.Destroy();
    EXPECT_EQ(animation.GetControl(), nullptr);
}

TEST_F(Widgets, AnAnimationThatHidesAndOneThatDoesNotRead)
{
    ASSERT_TRUE(Build(kSpin
        + "Flat = Frames, 0, 0, 0, 10, 6, 100, 0, 0, 0\nWide = Frames, 0, 0, 40, 10, 6, 100, 0, 0, 0\n"
          "Short = Frames, 0, 0, 10\nMoving = Frames, 0, 0, 10, 10, 3, 100, 5, 2, 0\n"
          "Far = Frames, 2147483600, 4294967295, 10, 2147483647, 5000, 100, 2147483647, 2147483647, 0\n"));
    CAnimationControl hiding;
    // The 0 after the dialog makes an animation that is hidden while idle; the other tests pass 1.
    ASSERT_EQ(hiding.Create(&m_res, "Spin", &m_dialog, 0, &RecordState, nullptr, 1), 1);
    EXPECT_EQ(hiding.GetControl()->GetState(), XGUI_HIDDEN);
    StartAndCount(hiding, 1);
    Run(hiding, 1);
    EXPECT_EQ(hiding.GetControl()->GetState(), XGUI_RELEASED) << "shown while it runs";
    // Seven delays in all: six for the frames and one more for the run to end.
    Run(hiding, 6);
    EXPECT_EQ(hiding.GetControl()->GetState(), XGUI_HIDDEN) << "hidden at the end";

    CAnimationControl moving;
    ASSERT_EQ(moving.Create(&m_res, "Moving", &m_dialog, 1, nullptr, nullptr, 1), 1);
    StartAndCount(moving, 1);
    Run(moving, 2);
    int32_t x = 0;
    int32_t y = 0;
    moving.GetPos(x, y);
    // Two delays at a step of (5, 2) from (0, 0).
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, 4));

    // Resource values at the ends of the range: steps and frame offsets hold
    // at the largest position instead of wrapping round (found by fuzzing).
    CAnimationControl far;
    // x starts 47 below INT32_MAX and steps by INT32_MAX, so the first step would already
    // overflow.
    ASSERT_EQ(far.Create(&m_res, "Far", &m_dialog, 1, nullptr, nullptr, 1), 1);
    StartAndCount(far, 1);
    Run(far, 2);
    far.GetPos(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(INT32_MAX, INT32_MAX));

    struct Case {
        char const* name;
        char const* logged;
    };
    // A width of 0, a frame of 40 on a sheet 30 wide, an entry that breaks off after the width,
    // and a name that isn't there. Each logs its own reason or the general one, and leaves no
    // control behind.
    Case const cases[] = {
        { "Flat", "Frames of 0 x 10 pixels" },
        { "Wide", "is narrower than a frame" },
        { "Short", "Unable to get animation." },
        { "Missing", "Unable to get animation." },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CAnimationControl animation;
        ox::log::CaptureSink sink;
        EXPECT_EQ(animation.Create(&m_res, c.name, &m_dialog, 1, nullptr, nullptr, 1), 0);
        EXPECT_TRUE(sink.Contains(c.logged)) << ::testing::PrintToString(sink.Lines());
        EXPECT_EQ(animation.GetControl(), nullptr);
        animation.Start(1, 1, -1);
        EXPECT_FALSE(animation.IsAnimating()) << "nothing to run";
    }
}

// The control leaves the window that lists it, if any: a dialog that went
// first let it go, and the animation runs on and is made again on the next.
TEST_F(Widgets, AnAnimationOutlivesItsDialogAndIsMadeAgainOnTheNext)
{
    ASSERT_TRUE(Build(kSpin + "Moving = Frames, 0, 0, 10, 10, 3, 100, 5, 2, 0\n"));
    CAnimationControl animation;
    // On the heap, so that the test can end the dialog's life while the animation is running.
    auto first = std::make_unique<CDialog>();
    ASSERT_EQ(animation.Create(&m_res, "Moving", first.get(), 1, nullptr, nullptr, 1), 1);
    StartAndCount(animation, 4);
    first.reset();
    EXPECT_EQ(animation.GetControl()->GetParentWindow(), nullptr);
    EXPECT_EQ(Run(animation, 2), (std::vector<int> { 0, 1 })) << "it runs on without a window";

    ASSERT_EQ(m_dialog.NumCntrls(), 1);
    // Create on an animation that is still in use, with no Destroy before it: the new control
    // joins the second dialog, next to its static.
    ASSERT_EQ(animation.Create(&m_res, "Spin", &m_dialog, 1, nullptr, nullptr, 1), 1);
    EXPECT_EQ(animation.GetControl()->GetParentWindow(), &m_dialog);
    EXPECT_EQ(m_dialog.NumCntrls(), 2);
    animation.Destroy();
    EXPECT_EQ(m_dialog.NumCntrls(), 1);
}

TEST_F(Widgets, QueuedMessagesScrollOneAfterAnother)
{
    ASSERT_TRUE(Build(""));
    CScrollText text;
    ASSERT_EQ(text.Create("", 0, 0, 200, 20, 1, 0), 1);
    CScrollHandler handler;
    handler.Init(&text);
    xUpdateObjTimers();
    handler.AddMessage("first");
    handler.AddMessage("second");
    // The first message starts at once, without waiting for a timer, and the handler adds the
    // character 7 to its text.
    EXPECT_EQ(text.GetText(), "first\x07");
    EXPECT_TRUE(text.IsScrolling());
    auto const look = [this] {
        m_clock.Advance(100);
        m_frameTick.Update();
        xUpdateObjTimers();
    };
    look();
    EXPECT_EQ(text.GetText(), "first\x07") << "still scrolling";
    // Stands in for the text reaching its end: the handler moves on only when a look finds the
    // text no longer scrolling.
    text.Stop();
    look();
    EXPECT_EQ(text.GetText(), "second\x07");
    EXPECT_TRUE(text.IsScrolling());
    // The message on show still counts as queued; it was the first one that left.
    EXPECT_EQ(handler.GetQueued(), 1u);
    handler.Exit();
    EXPECT_EQ(handler.GetQueued(), 0u);
}
