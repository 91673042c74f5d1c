/*
 * Drives the GUI controls with simulated mouse, key and timer input and checks their state, the
 * messages they send and the pixels they draw. Input is pushed to a window and handled when frames
 * run; the window's callback records each message in a shared list, which the tests read back and
 * empty between steps. Time comes from a fake clock, so delays are crossed by advancing it and
 * running a frame. Controls are mostly locals placed in the fixture's window, while some tests
 * call a control, cursor or text cache directly and need no window message at all.
 */
#include "guifixture.h"

#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/gui/animatedcursor.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/checkbox.h"
#include "groundwork/gui/controlcontainer.h"
#include "groundwork/gui/cursormanager.h"
#include "groundwork/gui/fontdrawingcache.h"
#include "groundwork/gui/imagecursor.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/tooltip.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/testing/solidbitmap.h"
#include "groundwork/testing/systemfont.h"
#include "platform/file/fonts.h"
#include "platform/window/cursor.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace input = platform::windowinput;

namespace {

ManagedBitmap Solid(int w, int h, Rgba colour) { return SolidBitmap(w, h, colour); }

// Gives each test an empty 400 x 300 window at the screen's origin, registered with the manager so
// that input reaches its controls and their messages reach the recorder. Control positions in the
// tests are therefore screen positions as well, and can be passed straight to the mouse and pixel
// helpers.
class GuiControls : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        m_window.Create("test.xrs", 1, 0, 0, 400, 300, 0);
        manager().AddWindow(&m_window, &Record, nullptr);
        Frames(1);
        // Whatever was sent while the window was added and first drawn is dropped, so a test's
        // record starts empty.
        s_delivered.clear();
    }
    void TearDown() override
    {
        manager().RemoveAll();
        m_window.RemoveAllCntrl();
        m_font.reset();
        GuiFixture::TearDown();
    }
    // The notifications of control `id`, in order.
    static std::vector<int32_t> Notes(intptr_t id)
    {
        // In a record, element 0 is the message and element 2 the control's id. Messages 24 and
        // 25, pointer enter and leave, are left out, so a test that wants them has to read the
        // record itself.
        std::vector<int32_t> notes;
        for (auto const& d : s_delivered)
            if (std::get<2>(d) == id && std::get<0>(d) != 24 && std::get<0>(d) != 25)
                notes.push_back(std::get<0>(d));
        // The whole record goes, other controls' messages too. Each call thus reports only what
        // came since the last one, and a call whose result is ignored serves to discard earlier
        // messages.
        s_delivered.clear();
        return notes;
    }
    // Moves the clock and runs a frame whose timers see it.
    void Advance(uint32_t ms)
    {
        // The order matters: the tick reads the clock when it is updated, and the frame's timers
        // go by the tick. Running the frame first would show them the old time.
        m_clock.Advance(ms);
        m_frameTick.Update();
        Frames(1);
    }
    CFont* Font()
    {
        // Loaded on first use and kept for the rest of the test. When loading fails the result is
        // null, which callers check in order to skip, and a later call tries again.
        if (!m_font)
            m_font = LoadSystemFont("DejaVuSans.ttf", 14);
        return m_font.get();
    }

    FakeClock m_clock;
    Tick m_frameTick { true };
    CWindow m_window;
    std::unique_ptr<TrueTypeFont> m_font;
};

} // namespace

TEST_F(GuiControls, ControlBaseStatesAreasAndHits)
{
    struct Case {
        char const* what;
        std::vector<int32_t> steps;
        bool over;
        int32_t expected;
    };
    // Each case starts from a pressed control. Disabling or hiding saves the state that was there
    // before, and a release brings it back: checked, disabled, hidden, released ends as checked,
    // so hiding a disabled control must not overwrite the saved state with "disabled".
    Case const cases[] = {
        { "release with the pointer over", { XGUI_RELEASED }, true, XGUI_HIGHLIGHT },
        { "disable a highlight, release", { XGUI_HIGHLIGHT, XGUI_DISABLED, XGUI_RELEASED }, false, XGUI_HIGHLIGHT },
        { "disable, hide, release", { XGUI_CHECKED, XGUI_DISABLED, XGUI_HIDDEN, XGUI_RELEASED }, false, XGUI_CHECKED },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Probe control(1, 0, 0, 10, 10);
        control.SetState(XGUI_PRESSED);
        control.SetMouseOver(c.over ? 1 : 0);
        for (int32_t s : c.steps)
            control.SetState(s);
        EXPECT_EQ(control.GetState(), c.expected);
    }

    Probe control(1, 5, 5, 100, 20);
    int32_t x, y, w, h;
    // A width and height of -1 stand for the control's full size, here 100 x 20.
    control.SetTextArea(0, 0, -1, -1);
    control.GetTextArea(x, y, w, h);
    EXPECT_EQ(std::vector<int32_t>({ x, y, w, h }), std::vector<int32_t>({ 0, 0, 100, 20 }));
    // The area is cut to the control. An x of 150 in a width of 100 becomes 99, the last column,
    // which leaves a width of 1; a height of 50 from y = 5 is cut to 20 - 5 = 15.
    control.SetTextArea(150, 5, 50, 50);
    control.GetTextArea(x, y, w, h);
    EXPECT_EQ(std::vector<int32_t>({ x, y, w, h }), std::vector<int32_t>({ 99, 5, 1, 15 }));
    // A size at the 32-bit limit (a fuzzed dialog's control) leaves an empty area, no overflow.
    Probe huge(1, 0, 0, INT32_MIN, INT32_MIN);
    huge.SetTextArea(1, 1, 5, 5);
    huge.GetTextArea(x, y, w, h);
    EXPECT_EQ(std::vector<int32_t>({ x, y, w, h }), std::vector<int32_t>({ 0, 0, 0, 0 }));

    // The left and top edges belong to the control, the right and bottom ones do not: 5 + 100 =
    // 105 and 5 + 20 = 25 are already outside.
    EXPECT_EQ(control.HitTest(5, 5), HIT_ON);
    EXPECT_EQ(control.HitTest(105, 10), HIT_NONE);
    EXPECT_EQ(control.HitTest(10, 25), HIT_NONE);
    std::string cursor;
    EXPECT_TRUE(control.GetCurrentCursor(6, 6, cursor));
    control.SetState(XGUI_DISABLED);
    EXPECT_FALSE(control.GetCurrentCursor(6, 6, cursor));
    control.SetState(XGUI_HIDDEN);
    EXPECT_EQ(control.HitTest(5, 5), HIT_NONE);
}

TEST_F(GuiControls, MouseEnterAndLeaveAreNotified)
{
    // The second move stays within the control and must not add another enter message, so three
    // moves give one 24 and one 25.
    Probe control(9, 50, 50, 20, 20);
    m_window.AddCntrl(&control, 0);
    Move(55, 55);
    Move(60, 60);
    Move(100, 100);
    std::vector<int32_t> notes;
    for (auto const& d : s_delivered)
        if (std::get<2>(d) == 9)
            notes.push_back(std::get<0>(d));
    EXPECT_EQ(notes, (std::vector<int32_t> { 24, 25 }));
}

TEST_F(GuiControls, ClipParentedControlDrawsInsideItsParent)
{
    auto red = Solid(40, 40, Rgba(255, 0, 0, 255));
    Probe parent(1, 100, 100, 30, 30);
    // The child covers 110 to 149 and its parent 100 to 129, so only 110 to 129 may be painted in
    // each direction.
    Probe child(2, 110, 110, 40, 40, CNTRL_CLIPBYPARENT);
    child.SetClipParent(&parent);
    m_window.AddCntrl(&parent, 0);
    // The window draws its frame before the screen is cleared, so the pixels checked below come
    // from the direct draw alone.
    Frames(1);
    Rgb black { 0, 0, 0 };
    Render::Instance().ClearScreen(black);
    child.DrawBitmap(red.get(), 0, 0);
    EXPECT_EQ(Pixel(110, 110), Rgba(255, 0, 0, 255));
    EXPECT_EQ(Pixel(129, 129), Rgba(255, 0, 0, 255));
    EXPECT_EQ(Pixel(130, 130), Rgba(0, 0, 0, 255)) << "cut at the parent's edge";
    EXPECT_EQ(Pixel(109, 109), Rgba(0, 0, 0, 255));
}

TEST_F(GuiControls, ContainerMovesAndStatesItsChildren)
{
    CControlContainer container;
    container.Create(5, 10, 10, 100, 100, XKEY_NONE, 0);
    Probe child(6, 5, 5, 10, 10);
    container.Add(&child);
    // Adding a child takes its position as relative to the container: 5 + 10 = 15. Later moves
    // shift it by the same distance as the container, so going from (10, 10) to (20, 30) adds 10
    // and 20.
    EXPECT_EQ(std::make_pair(child.GetX(), child.GetY()), std::make_pair(15, 15));
    container.SetPos(20, 30);
    EXPECT_EQ(std::make_pair(child.GetX(), child.GetY()), std::make_pair(25, 35));
    container.SetPos(10, 10);
    EXPECT_EQ(std::make_pair(child.GetX(), child.GetY()), std::make_pair(15, 15));
    child.SetState(XGUI_HIGHLIGHT);
    container.SetState(XGUI_DISABLED);
    EXPECT_EQ(child.GetState(), XGUI_DISABLED);
    container.SetState(XGUI_RELEASED);
    EXPECT_EQ(child.GetState(), XGUI_HIGHLIGHT) << "the child's saved state";

    // A canvas without a bitmap draws only its background; hidden nothing.
    Rgb black { 0, 0, 0 };
    Render::Instance().ClearScreen(black);
    Canvas canvas;
    canvas.Create(200, 200, 10, 10);
    canvas.SetBackgroundColor(Rgba(0, 0, 255, 255));
    auto green = Solid(10, 10, Rgba(0, 255, 0, 255));
    canvas.Draw(0, 0);
    EXPECT_EQ(Pixel(205, 205), Rgba(0, 0, 255, 255));
    canvas.SetBitmap(green.get());
    canvas.Draw(0, 0);
    EXPECT_EQ(Pixel(205, 205), Rgba(0, 255, 0, 255));
    // The position lies inside the canvas, and the return value 1 says that it took the message.
    EXPECT_EQ(canvas.GuiMsgHandler(8, 205, 205, 1, nullptr), 1);
    Render::Instance().ClearScreen(black);
    canvas.SetState(XGUI_HIDDEN);
    canvas.Draw(0, 0);
    EXPECT_EQ(Pixel(205, 205), Rgba(0, 0, 0, 255));
}

TEST_F(GuiControls, ButtonFollowsTheMouse)
{
    // Subscribes for as long as it lives. The destructor has to take it out again, as the
    // coordinator is a singleton and would otherwise keep a pointer to a dead local.
    struct Sniffer : msgcoord::Subscriber {
        Sniffer() { msgcoord::Coordinator::Instance().AddSniffer(this); }
        ~Sniffer() override { msgcoord::Coordinator::Instance().RemoveSubscriber(this); }
        void HandleMessage(msgcoord::Message const& m) override
        {
            if (m.Name() == "Clicked")
                texts.push_back(m.ToString());
        }
        std::vector<std::string> texts;
    } sniffer;
    CButton button;
    button.Create(7, "", 10, 10, 50, 20, XKEY_F5, 0);
    // The two calls build one message, not two: the first text becomes its name and the second is
    // appended, which arrives as "Clicked ok".
    button.AddReleaseMessage("Clicked");
    button.AddReleaseMessage("ok");
    m_window.AddCntrl(&button, 0);
    Advance(1000);

    struct Step {
        char const* what;
        int x, y;
        int button; // -1 move only, 0 up, 1 down
        std::vector<int32_t> notes;
        int32_t state;
    };
    // The rows form one story, each starting from the state the row before left. A press on the
    // button and a release on it give 1 and then 2, the click; a release after dragging off gives
    // 20 instead. A pointer that comes in with the button already held is not noticed until the
    // release, which then counts as a hover (3) and not as a click.
    Step const steps[] = {
        { "hover", 20, 20, -1, { 3 }, XGUI_HIGHLIGHT },
        { "down", 20, 20, 1, { 1 }, XGUI_PRESSED },
        { "up: the click", 20, 20, 0, { 2 }, XGUI_HIGHLIGHT },
        { "press again", 20, 20, 1, { 1 }, XGUI_PRESSED },
        { "drag off", 100, 100, -1, {}, XGUI_HIGHLIGHT },
        { "release off", 100, 100, 0, { 20 }, XGUI_RELEASED },
        { "outside, button down", 100, 100, 1, {}, XGUI_RELEASED },
        { "enter with the button down", 20, 20, -1, {}, XGUI_RELEASED },
        { "release over it", 20, 20, 0, { 3 }, XGUI_HIGHLIGHT },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        // Steps lie 400 ms apart, beyond the 300 ms limit for a double click, so that "press
        // again" starts a plain press.
        m_clock.Advance(400);
        m_frameTick.Update();
        if (step.button < 0)
            Move(step.x, step.y);
        else
            Button(step.button == 1, step.x, step.y);
        EXPECT_EQ(Notes(7), step.notes);
        EXPECT_EQ(button.GetState(), step.state);
    }
    // The release message waits in the coordinator's queue until it is processed here. Only one is
    // expected, since just one row of the table is a full click.
    msgcoord::Coordinator::Instance().ProcessQueue();
    EXPECT_EQ(sniffer.texts, (std::vector<std::string> { "Clicked ok" }));

    // Double clicks: a second click within 300 ms.
    for (uint32_t gap : { 200u, 400u }) {
        SCOPED_TRACE(gap);
        // The long pause keeps the first click of this round from pairing with the last click of
        // the round before.
        m_clock.Advance(1000);
        Click(20, 20);
        m_clock.Advance(gap);
        Click(20, 20);
        std::vector<int32_t> clicks;
        for (int32_t note : Notes(7))
            if (note == 2 || note == 30)
                clicks.push_back(note);
        // The double click message 30 comes in addition to the second click's own 2, not in place
        // of it.
        EXPECT_EQ(clicks, gap == 200 ? std::vector<int32_t>({ 2, 2, 30 }) : std::vector<int32_t>({ 2, 2 }));
    }

    // A click whose press and release both come within one frame (a tap,
    // a scripted click) still clicks: its release waits for the next frame.
    m_clock.Advance(1000);
    Move(20, 20);
    // The move onto the button sends its own hover message, which is discarded so that only the
    // click is compared.
    Notes(7);
    input::PushMouseButton(Window(), 1, true, 20, 20);
    input::PushMouseButton(Window(), 1, false, 20, 20);
    Frames(3);
    EXPECT_EQ(Notes(7), (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(button.GetState(), XGUI_HIGHLIGHT);

    // A tap elsewhere: the pointer comes onto the button and presses and
    // lets go within one frame. The button sees it arrive, then the click.
    m_clock.Advance(1000);
    Move(200, 200);
    Notes(7);
    input::PushMouseMotion(Window(), 20, 20);
    input::PushMouseButton(Window(), 1, true, 20, 20);
    input::PushMouseButton(Window(), 1, false, 20, 20);
    Frames(4);
    EXPECT_EQ(Notes(7), (std::vector<int32_t> { 3, 1, 2 }));
    EXPECT_EQ(button.GetState(), XGUI_HIGHLIGHT);

    // The hotkey presses and releases it.
    Move(200, 200);
    Notes(7);
    input::PushKey(Window(), input::VK_F5, true);
    Frames();
    EXPECT_EQ(button.GetState(), XGUI_PRESSED);
    input::PushKey(Window(), input::VK_F5, false);
    Frames();
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
    EXPECT_EQ(Notes(7), (std::vector<int32_t> { 1, 2 }));

    // "press" from the bus notifies without a change of state.
    button.OnGuiMsg({ "press" });
    // The bus message is only acted on when the manager dispatches, so the notification has to be
    // fetched after this call.
    manager().DispatchGUIMessages();
    EXPECT_EQ(Notes(7), (std::vector<int32_t> { 1 }));
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
}

TEST_F(GuiControls, AButtonShownUnderAStillPointerTakesTheFirstClick)
{
    // A page that appears where the pointer rests, as a wizard's next page
    // puts its Next button where the last one was.
    CButton button;
    button.Create(7, "", 10, 10, 50, 20, XKEY_NONE, 0);
    m_window.AddCntrl(&button, 0);
    // While the window is hidden the button cannot hear the move, so when the window is shown the
    // pointer already rests on it and no further motion is sent before the press.
    m_window.HideWindow();
    Move(20, 20);
    m_window.ShowWindow();
    Frames();
    Advance(1000);
    Notes(7);
    input::PushMouseButton(Window(), 1, true, 20, 20);
    Frames();
    input::PushMouseButton(Window(), 1, false, 20, 20);
    Frames();
    EXPECT_EQ(Notes(7), (std::vector<int32_t> { 1, 2 }));
    m_window.RemoveAllCntrl();
}

TEST_F(GuiControls, ButtonBitmapTransparencyAndInactiveWindows)
{
    // The highlight bitmap's left half is transparent.
    ManagedBitmap highlight(BitmapManager::Instance().Create(50, 20));
    highlight->FillRect({ 25, 0, 25, 20 }, Rgba(255, 255, 255, 255));
    // The pointer at x = 15 is over the bitmap's column 5, in the transparent half: the button
    // ignores it unless CNTRL_BTNTRANSCLICK is set. At x = 45 it is over column 35, which is
    // filled, and both kinds react.
    for (int32_t extra : { 0, CNTRL_BTNTRANSCLICK }) {
        SCOPED_TRACE(extra);
        CButton button;
        button.Create(7, "", 10, 10, 50, 20, XKEY_NONE, CNTRL_HASBITMAP | extra);
        button.SetBitmap(highlight->ToBitmapClip(), highlight->ToBitmapClip(), highlight->ToBitmapClip(), nullptr);
        m_window.AddCntrl(&button, 0);
        Move(15, 15);
        EXPECT_EQ(button.GetState(), extra ? XGUI_HIGHLIGHT : XGUI_RELEASED);
        Move(45, 15);
        EXPECT_EQ(button.GetState(), XGUI_HIGHLIGHT);
        // Moves off the button before it is removed, so the second round also begins with the
        // pointer elsewhere.
        Move(300, 250);
        m_window.RemoveCntrl(&button);
    }

    CWindow other;
    other.Create("test.xrs", 2, 500, 500, 50, 50, 0);
    CButton button;
    button.Create(8, "", 10, 10, 50, 20, XKEY_NONE, 0);
    m_window.AddCntrl(&button, 0);
    // Adding a second window makes it the active one, though it lies far from the first. The
    // button is under the pointer and still gets no hover, because its own window is inactive.
    manager().AddWindow(&other, &Record, nullptr);
    ASSERT_FALSE(m_window.IsActive());
    Move(20, 20);
    EXPECT_EQ(button.GetState(), XGUI_RELEASED);
    manager().RemoveWindow(&other);
}

// A disabled button's caption is drawn faded, whatever its pictures: a
// disabled picture close to the normal one left the button looking enabled.
TEST_F(GuiControls, DisabledButtonDrawsItsCaptionFaded)
{
    CFont* font = Font();
    if (!font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    CButton button;
    button.Create(7, "Cancel", 10, 10, 100, 30, XKEY_NONE, CNTRL_CENTERH | CNTRL_CENTERV);
    button.SetFont(font, nullptr);
    button.SetTextColor(TRGBA { 255, 255, 255, 255 });
    button.SetBackgroundColor(Rgba(0, 0, 0, 255));
    m_window.AddCntrl(&button, 0);
    // Returns the largest red value in the button's 100 x 30 pixels. With white text on black this
    // measures the caption's brightness. The screen is invalidated first so that the button is
    // drawn afresh in its current state.
    auto brightest = [] {
        Render::Instance().InvalidateScreen();
        Frames();
        int most = 0;
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 110; ++x)
                most = std::max(most, int(Pixel(x, y).r));
        return most;
    };
    EXPECT_GT(brightest(), 240);
    button.SetState(XGUI_DISABLED);
    int const faded = brightest();
    EXPECT_GT(faded, 60) << "still readable";
    EXPECT_LT(faded, 160);
    // Fading must not stick to the text colour: once enabled again, the caption is as bright as
    // before.
    button.SetState(XGUI_RELEASED);
    EXPECT_GT(brightest(), 240);
    m_window.RemoveCntrl(&button);
}

TEST_F(GuiControls, CheckBoxTogglesOncePerPress)
{
    CCheckbox box;
    box.Create(4, "Check", 10, 10, 100, 20, 16, XKEY_F6, 0);
    m_window.AddCntrl(&box, 0);
    Move(12, 12);
    // The press does the toggling. The move with the button held and the release after it must
    // leave the box checked, so press, move, release and one more click give exactly one 6
    // (checked) and one 7 (unchecked).
    Button(true, 12, 12);
    Move(13, 13);
    EXPECT_EQ(box.GetState(), XGUI_CHECKED);
    Button(false, 13, 13);
    Click(13, 13);
    EXPECT_EQ(box.GetState(), XGUI_UNCHECKED);
    EXPECT_EQ(Notes(4), (std::vector<int32_t> { 6, 7 }));

    // VK_F5 + 1 is the F6 key given as hotkey in Create. Checking by key sends 6 on the press and
    // also 2 on the release.
    input::PushKey(Window(), input::VK_F5 + 1, true);
    Frames();
    input::PushKey(Window(), input::VK_F5 + 1, false);
    Frames();
    EXPECT_EQ(Notes(4), (std::vector<int32_t> { 6, 2 }));
    // The box is already checked by the hotkey. "check" sets the state and does not toggle it, so
    // the box stays checked, yet the notification is sent again.
    box.OnGuiMsg({ "check" });
    manager().DispatchGUIMessages();
    EXPECT_EQ(Notes(4), (std::vector<int32_t> { 6 }));

    // A read-only box must ignore both the mouse and its hotkey, keeping its state and sending
    // nothing.
    box.SetFlag(CNTRL_READONLY);
    Click(12, 12);
    input::PushKey(Window(), input::VK_F5 + 1, true);
    Frames();
    EXPECT_EQ(box.GetState(), XGUI_CHECKED);
    EXPECT_TRUE(Notes(4).empty());
}

TEST_F(GuiControls, CheckBoxCaptionAreaAndDefaultCheck)
{
    CFont* font = Font();
    if (!font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    auto check = Solid(16, 16, Rgba(0, 255, 0, 255));
    // The box is given no font or check picture of its own, so it has to fall back on the
    // manager's defaults.
    manager().SetDefaultFont(font);
    manager().SetDefaultCheck(check->ToBitmapClip());
    CCheckbox box;
    box.Create(4, "Accept", 10, 10, 200, 20, 16, XKEY_NONE, CNTRL_HASBITMAP);
    m_window.AddCntrl(&box, 0);
    CRect area;
    box.GetMouseArea(&area);
    // The clickable area ends with the caption and does not fill the control's width of 200: it is
    // the 16 wide box plus the text, measured within the remaining 200 - 16 = 184.
    EXPECT_EQ(area.Width(), 16 + font->GetTextWidth("Accept", 184, 20, 0));
    Rgb black { 0, 0, 0 };
    Render::Instance().ClearScreen(black);
    box.OnGuiMsg({ "check" });
    Frames(1);
    EXPECT_EQ(Pixel(15, 15), Rgba(0, 255, 0, 255));
    // The defaults point to this test's bitmap and the fixture's font, and must be withdrawn
    // before those are gone.
    manager().SetDefaultFont(nullptr);
    manager().SetDefaultCheck(nullptr);
}

TEST_F(GuiControls, CheckBoxCaptionAtTheEdgesOfTheRangeIsClampedNotWrapped)
{
    // A fuzzed dialog gave a check box at x = 2147483647 with a box 1 wide:
    // the caption's place overflowed.
    struct Case {
        int32_t x;
        int32_t width;
        int32_t boxWidth;
        int32_t captionX;
    };
    // The caption starts at the control's x plus the box width: 10 + 16 = 26. INT32_MAX + 1 and
    // INT32_MIN - 1 do not fit in 32 bits and must stay at the limit.
    for (Case const& c :
        { Case { INT32_MAX, 10, 1, INT32_MAX }, Case { INT32_MIN, 10, -1, INT32_MIN }, Case { 10, 200, 16, 26 } }) {
        CCheckbox box;
        box.Create(4, "Edge", c.x, 0, c.width, 20, c.boxWidth, XKEY_NONE, 0);
        ASSERT_NE(box.GetCaption(), nullptr);
        int32_t x = 0;
        int32_t y = 0;
        box.GetCaption()->GetPos(x, y);
        EXPECT_EQ(x, c.captionX) << c.x;
    }
}

TEST_F(GuiControls, FrameAnimationsAndAnimLines)
{
    auto sheet = Solid(25, 10, Rgba(1, 2, 3, 255));
    // Five frames of width 10 are asked for, but a sheet 25 wide holds two; the 5 columns left
    // over are not a frame.
    EXPECT_EQ(CreateCntrlAnim(sheet.get(), 10, 10, 5, 0, 1)->Count(), 2) << "only whole frames";
    // A frame count of zero yields null and not an empty animation.
    EXPECT_EQ(CreateCntrlAnim(sheet.get(), 10, 10, 0, 0, 0), nullptr);
    auto wide = Solid(30, 10, Rgba(1, 2, 3, 255));
    auto anim = CreateCntrlAnim(wide.get(), 10, 10, 3, 0, 0);
    ASSERT_EQ(anim->Count(), 3);

    struct Case {
        int mode;
        std::vector<int32_t> indices;
    };
    // Each list holds the frame index after every timer call, starting from frame 0. Playing once
    // stops at 2, ping-pong shows each end twice before turning back, and a loop wraps from 2 to
    // 0.
    for (Case const& c : { Case { ANIM_ONCE, { 1, 2, 2, 2 } }, Case { ANIM_PINGPONG, { 1, 2, 2, 1, 0, 0, 1 } },
             Case { ANIM_LOOP, { 1, 2, 0 } } }) {
        SCOPED_TRACE(c.mode);
        Probe control(1, 0, 0, 10, 10);
        // The cases share one animation, which would otherwise begin where the previous case
        // stopped.
        anim->Rewind();
        control.SetAnimBitmap(anim.get(), XGUI_RELEASED, c.mode);
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.indices.size(); ++i) {
            control.TimerHandler(anim->delay, 0, true);
            seen.push_back(anim->Index());
        }
        EXPECT_EQ(seen, c.indices);
        EXPECT_EQ(control.GetStateBitmap(0), anim->Current());
    }

    // An anim line whose only next entry is "End", with its texts freed by
    // the caller, plays once after its wait; a copy shares the lines.
    anim->delay = 30;
    // Held by pointer so that it can be destroyed before the copy is used.
    auto line = std::make_unique<Probe>(1, 0, 0, 10, 10);
    {
        std::string name = "intro";
        std::string end = "End";
        line->SetAnimLine(2, name.data(), 100, 200, anim.get(), 0, 0, end.data(), nullptr, nullptr, nullptr, nullptr);
    }
    auto copy = std::make_unique<Probe>(2, 0, 0, 10, 10);
    copy->Copy(*line);
    line->TimerHandler(20, 0, true);
    EXPECT_EQ(line->GetAnim(0), nullptr) << "still waiting";
    // 250 ms is more than either of the two wait values given above, 100 and 200, so the next
    // timer call has to start the animation.
    m_clock.Advance(250);
    line->TimerHandler(20, 0, true);
    ASSERT_EQ(line->GetAnim(0), anim.get());
    EXPECT_NE(line->GetFlags() & CNTRL_ANIMNORMAL, 0);
    // Each call passes one full delay of 30, so two calls lead from frame 0 to the last one, 2.
    // The call after that reaches "End", which clears the animation, the current line and the flag
    // together.
    line->TimerHandler(30, 0, true);
    line->TimerHandler(30, 0, true);
    EXPECT_EQ(anim->Index(), 2);
    line->TimerHandler(20, 0, true);
    EXPECT_EQ(line->GetAnim(0), nullptr);
    EXPECT_EQ(line->GetCurrentAnimLine(0), nullptr);
    EXPECT_EQ(line->GetFlags() & CNTRL_ANIMNORMAL, 0);
    line.reset();
    // The original is gone by now, so the copy can only find the line if the shared lines outlive
    // the control they were set on.
    copy->TimerHandler(20, 0, true);
    ASSERT_NE(copy->GetCurrentAnimLine(0), nullptr);
    EXPECT_EQ(copy->GetCurrentAnimLine(0)->name, "intro");
}

TEST_F(GuiControls, CachedTextRendersOnlyOnChangeAndFitsWithAnEllipsis)
{
    CFont* font = Font();
    if (!font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    CStatic label;
    label.Create("abcdefghijk", 0, 0, 300, 20, 0);
    label.SetFont(font, nullptr);
    FontDrawingCache cache;
    // Five equal draws cost one rendering. The cache has to notice a change of mode or font by
    // itself, as nothing here tells it that its picture is out of date.
    for (int i = 0; i < 5; ++i)
        cache.DrawControlText(&label, 10, 10, 300, 20, 0);
    EXPECT_EQ(cache.RenderCount(), 1);
    cache.DrawControlText(&label, 10, 10, 300, 20, 2);
    EXPECT_EQ(cache.RenderCount(), 2) << "a new mode";
    TrueTypeFont other(20);
    ASSERT_EQ(other.Load(platform::FindSystemFont("DejaVuSans.ttf").c_str(), 0), 1);
    label.SetFont(&other, nullptr);
    cache.DrawControlText(&label, 10, 10, 300, 20, 2);
    EXPECT_EQ(cache.RenderCount(), 3) << "a new font";
    label.SetFont(font, nullptr);

    auto width = [font](std::string const& text) { return int32_t(font->GetTextWidth(text.c_str(), -1, -1, 0)); };
    // Draws the label in a width of w and returns the text that was really shown. The first `head`
    // characters are protected from shortening.
    auto shown = [&](int32_t w, int head) {
        label.SetEllipsisPart(head, -1);
        cache.DrawControlText(&label, 0, 0, w, 20, 0);
        std::vector<int> const& text = cache.DisplayText();
        return std::string(text.begin(), text.end());
    };
    label.SetTextOverflow(CControlBase::TEXT_OVERFLOW_ELLIPSIS);
    // The widths are measured from the expected results, so each just fits. A head of 6 wins over
    // the width and lets the text run past it; if not even the three dots fit and no head is set,
    // nothing is shown.
    EXPECT_EQ(shown(width("abcdefg..."), 0), "abcdefg...");
    EXPECT_EQ(shown(width("abc..."), 0), "abc...");
    EXPECT_EQ(shown(width("abc..."), 6), "abcdef...") << "the head is always kept";
    EXPECT_EQ(shown(width("...") - 1, 0), "");
}

TEST_F(GuiControls, CursorsFollowTheControlUnderThePointer)
{
    auto square = Solid(32, 32, Rgba(255, 0, 255, 255));
    struct Hot {
        int x, y, ex, ey;
    };
    // The hot spot is kept inside the 32 x 32 picture: 40 becomes 31, the last column, and -5
    // becomes 0.
    for (Hot const& hot : { Hot { 40, 3, 31, 3 }, Hot { -5, -5, 0, 0 } }) {
        ImageCursor cursor(square->ToBitmapClip(), hot.x, hot.y, 0);
        EXPECT_EQ(std::make_pair(cursor.HotX(), cursor.HotY()), std::make_pair(hot.ex, hot.ey));
    }

    for (int always : { 0, 1 }) {
        ImageCursor cursor(square->ToBitmapClip(), 0, 0, always);
        cursor.Draw(100, 100);
        // Drawing may have marked the region itself, so it is emptied to show what Invalidate
        // alone adds. At an unchanged position only the cursor made with 1 as its last argument
        // asks for a redraw.
        Render::Instance().GetClipRegion().Clear();
        cursor.Invalidate(100, 100);
        EXPECT_EQ(Render::Instance().GetClipRegion().IsEmpty(), always == 0);
    }

    // An animation that plays once stays on its last frame.
    auto a = Solid(8, 8, Rgba(1, 1, 1, 255));
    auto b = Solid(8, 8, Rgba(2, 2, 2, 255));
    AnimatedCursor once({ { a->ToBitmapClip(), 10 }, { b->ToBitmapClip(), 10 } }, 8, 8, 0, 0, false);
    once.Activate();
    // Six rounds of 15 ms are far more than the two frames of 10 ms need, so a looping animation
    // would have had time to start over. The object timers are run by hand here, after the tick
    // has taken the new time.
    for (int i = 0; i < 6; ++i) {
        m_clock.Advance(15);
        m_frameTick.Update();
        xUpdateObjTimers();
    }
    EXPECT_EQ(once.GetAnimation().GetCurrentFrame(), 1u);
    once.Deactivate();

    // Over a control with "hand" the system hand; over one with an image
    // cursor the system cursor hides and the image is drawn at the pointer
    // minus its hot spot.
    CursorManager::CursorResource resource { std::make_unique<ImageCursor>(square->ToBitmapClip(), 4, 4, 0) };
    CursorManager::Instance().AddCursorResource("square", resource);
    Probe hand(1, 10, 10, 50, 50);
    hand.SetCursor("hand");
    Probe image(2, 100, 100, 50, 50);
    image.SetCursor("square");
    m_window.AddCntrl(&hand, 0);
    m_window.AddCntrl(&image, 0);
    Move(20, 20);
    EXPECT_EQ(platform::GetCursor(), platform::LoadSystemCursor(platform::SystemCursor::Hand));
    Rgb black { 0, 0, 0 };
    Render::Instance().ClearScreen(black);
    Move(120, 120);
    Frames(1);
    EXPECT_EQ(platform::GetCursor(), nullptr);
    // The pointer at 120 minus the hot spot of 4 puts the picture's first pixel at 116, so 115 is
    // still background.
    EXPECT_EQ(Pixel(116, 116), Rgba(255, 0, 255, 255));
    EXPECT_NE(Pixel(115, 115), Rgba(255, 0, 255, 255));
    Move(300, 250);
    // The mouse outlives this test, so the arrow is put back instead of leaving the image cursor
    // in use.
    glb->mouse->SetCursor(CMouse::CURSOR_ARROW);
}

TEST_F(GuiControls, TooltipTimesFadesAndPlaces)
{
    CStatic label;
    label.Create("label", 50, 50, 40, 20, 0);
    label.SetTooltip(9, "tip", 0, 0, 0, 0, 0);
    CTooltip& tip = *label.GetTooltip();
    m_window.AddCntrl(&label, 0);
    m_window.AddCntrl(&tip, 0);

    // Timers count on the frames' clock, which the real time of a frame also
    // moves a little: the margins below are wider than that.
    Move(60, 60);
    // The tooltip is hidden 450 ms after the pointer enters and shown at 550. From there it is
    // still up after 4800 ms and gone after 5100.
    Advance(450);
    EXPECT_FALSE(tip.IsVisable());
    Advance(100);
    EXPECT_TRUE(tip.IsVisable());
    Move(62, 62); // moving within does not restart it
    Advance(4800);
    EXPECT_TRUE(tip.IsVisable());
    Advance(300);
    EXPECT_FALSE(tip.IsVisable());
    Advance(1000);
    EXPECT_FALSE(tip.IsVisable()) << "shown once per hover";

    // Leaving and entering again shows it again.
    Move(200, 200);
    Move(60, 60);
    Advance(600);
    EXPECT_TRUE(tip.IsVisable());

    // Start twice shows once; Stop(false) blocks the next Start until Stop(true).
    tip.Stop(false);
    tip.Start();
    // A timer only starts counting at the frame after it was set. This short step provides that
    // frame, so that the following 600 ms count in full.
    Advance(1);
    Advance(600);
    EXPECT_FALSE(tip.IsVisable());
    tip.Stop(true);
    tip.Start();
    tip.Start();
    Advance(1);
    Advance(600);
    EXPECT_TRUE(tip.IsVisable());
    tip.Stop(true);

    // Show with -1 stays through Stop.
    tip.Show("now", -1);
    Advance(2); // a new timer starts counting at the next frame
    Advance(2);
    EXPECT_TRUE(tip.IsVisable());
    tip.Stop(true);
    Advance(10000);
    EXPECT_TRUE(tip.IsVisable());

    // A click on it dismisses it.
    int32_t x = 0;
    int32_t y = 0;
    tip.GetPos(x, y);
    CRect area;
    tip.GetMouseArea(&area);
    ASSERT_FALSE(area.IsEmpty());
    Move(area.left + 1, area.top + 1);
    Click(area.left + 1, area.top + 1);
    EXPECT_FALSE(tip.IsVisable());

    // A fade in reaches 255 in ten frames and keeps the tooltip shown.
    tip.StartFade(0, 1, true, 10);
    EXPECT_EQ(tip.GetOpacity(), 0);
    Frames(1); // the frame timer starts
    for (int i = 0; i < 10; ++i)
        Advance(2);
    EXPECT_EQ(tip.GetOpacity(), 255);
    EXPECT_FALSE(tip.IsFading());
    EXPECT_TRUE(tip.IsVisable());
    Advance(10000);
    EXPECT_TRUE(tip.IsVisable());
    tip.StartFade(0, 1, true, 0);
    EXPECT_FALSE(tip.IsFading()) << "fewer than one step does not start";

    // A mirrored, upward tooltip has its bottom-right corner at the anchor.
    CTooltip placed;
    placed.Create(3, "x", 10, 5, 0, 0, 0);
    placed.SetButtonParent(&label);
    placed.SetMirrored(true);
    placed.Show("placed", 1000);
    Advance(2);
    Advance(2);
    // The anchor is the label's position plus the offset given to Create: 50 + 10 = 60 and 50 + 5
    // = 55. The far edges are checked because the tooltip's size depends on its text.
    EXPECT_EQ(placed.GetX() + placed.GetWidth(), 60);
    EXPECT_EQ(placed.GetY() + placed.GetHeight(), 55);
}

TEST_F(GuiControls, StaticControlsShareTheIdAndCloneTheirTooltip)
{
    CStatic a;
    CStatic b;
    a.Create("a", 0, 0, 10, 10, 0);
    b.Create("b", 0, 0, 10, 10, 0);
    // Create takes no id for a static control; each gets 1004, so an id cannot tell two of them
    // apart.
    EXPECT_EQ(a.GetID(), 1004);
    EXPECT_EQ(b.GetID(), 1004);
    // The caller owns the clone. It has no tooltip if the source had none; otherwise it gets a
    // separate one with the same text, so neither control depends on the other's lifetime for it.
    std::unique_ptr<CControlBase> copy(a.Clone());
    EXPECT_EQ(copy->GetTooltip(), nullptr);
    a.SetTooltip(1, "tip", 0, 0, 0, 0, 0);
    copy.reset(a.Clone());
    ASSERT_NE(copy->GetTooltip(), nullptr);
    EXPECT_NE(copy->GetTooltip(), a.GetTooltip());
    EXPECT_EQ(copy->GetTooltip()->TextRef(), "tip");
}
