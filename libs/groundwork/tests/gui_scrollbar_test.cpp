#include "scrollfixture.h"

#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/draghandle.h"
#include "groundwork/gui/sliderex.h"

namespace {

class ScrollBar : public ScrollFixture {
protected:
    // A vertical bar at (100, 20), 20 x 200, arrows 20 high: a track of 160
    // pixels; with the range (0, 99, 10) the thumb is 16 long, the last
    // start position 90 and one value step 144 / 90 = 1.6 pixels.
    void MakeBar()
    {
        UseDefaultArrows();
        m_bar.Create(50, 100, 20, 20, 200, 20, 0);
        m_window.AddCntrl(&m_bar, 0);
        m_bar.SetRange(0, 99, 10);
        m_bar.SetValue(0);
        Notes(50);
    }
    int32_t ThumbY() const { return m_bar.GetDragButton()->GetY(); }

    uint32_t m_clockStep { 560 };

    SliderEx m_bar;
};

} // namespace

TEST_F(ScrollBar, DragButtonKeepsItsPressOutsideAndIgnoresTransparentPixels)
{
    CDragbutton thumb;
    thumb.Create(60, nullptr, 10, 10, 40, 20, XKEY_NONE, 0);
    m_window.AddCntrl(&thumb, 0);
    Move(20, 20);
    Button(true, 20, 20);
    EXPECT_EQ(thumb.GetState(), XGUI_PRESSED);
    Move(300, 250);
    EXPECT_EQ(thumb.GetState(), XGUI_PRESSED) << "the drag goes on outside";
    Button(false, 300, 250);
    EXPECT_EQ(thumb.GetState(), XGUI_RELEASED);
    EXPECT_EQ(Notes(60), (std::vector<int32_t> { 1 })) << "no 2 for a release outside";
    Move(20, 20);
    Button(true, 20, 20);
    Button(false, 20, 20);
    EXPECT_EQ(Notes(60), (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(thumb.GetState(), XGUI_HIGHLIGHT);

    // The left half of its normal bitmap is transparent.
    OwnedBitmap normal(BitmapManager::Instance().Create(40, 20));
    normal->FillRect({ 20, 0, 20, 20 }, Rgba(255, 255, 255, 255));
    CDragbutton shaped;
    shaped.Create(61, nullptr, 10, 100, 40, 20, XKEY_NONE, CNTRL_HASBITMAP);
    shaped.SetBitmap(normal->ToBitmapClip(), nullptr, nullptr, nullptr);
    m_window.AddCntrl(&shaped, 0);
    for (int x : { 15, 40 }) {
        SCOPED_TRACE(x);
        Move(x, 110);
        Button(true, x, 110);
        Button(false, x, 110);
        Move(200, 250);
        EXPECT_EQ(Notes(61), (x == 15 ? std::vector<int32_t> {} : std::vector<int32_t> { 1, 2 }));
    }
    m_window.RemoveCntrl(&shaped);
}

TEST_F(ScrollBar, DragHandleMovesItsWindow)
{
    DragHandle handle;
    handle.Create(0, 0, 400, 20);
    m_window.AddCntrl(&handle, 0);
    EXPECT_EQ(handle.HitTest(10, 10), HIT_DRAGHANDLE);
    EXPECT_EQ(handle.HitTest(10, 30), HIT_NONE);
    std::string cursor;
    EXPECT_TRUE(handle.GetCurrentCursor(10, 10, cursor));
    EXPECT_EQ(cursor, "sizeall");
    Move(10, 10);
    Button(true, 10, 10);
    Move(60, 40);
    Button(false, 60, 40);
    EXPECT_EQ(std::make_pair(m_window.GetX(), m_window.GetY()), std::make_pair(50, 30));
    // Below the handle the window does not move.
    Button(true, 100, 150);
    Move(150, 200);
    Button(false, 150, 200);
    EXPECT_EQ(std::make_pair(m_window.GetX(), m_window.GetY()), std::make_pair(50, 30));
}

TEST_F(ScrollBar, TrackPressPagesThenRepeatsUntilTheThumbCoversThePointer)
{
    MakeBar();
    Move(110, 150);
    StartClock();
    Button(true, 110, 150);
    EXPECT_EQ(m_bar.GetValue(), 10) << "a page at once";
    EXPECT_EQ(Notes(50), (std::vector<int32_t> { 14 }));
    // The 250 ms delay only starts the 100 ms repeat.
    At(300);
    EXPECT_EQ(m_bar.GetValue(), 10);
    At(349);
    EXPECT_EQ(m_bar.GetValue(), 10);
    At(350);
    EXPECT_EQ(m_bar.GetValue(), 20);
    // Off the bar the paging pauses; back on it resumes.
    Move(300, 150);
    At(460);
    At(560);
    EXPECT_EQ(m_bar.GetValue(), 20);
    Move(110, 150);
    for (int32_t expected : { 30, 40, 50, 60, 60, 60 }) {
        At(m_clockStep += 100);
        EXPECT_EQ(m_bar.GetValue(), expected);
    }
    EXPECT_LE(ThumbY(), 150);
    EXPECT_GT(ThumbY() + m_bar.GetThumbLength(), 150) << "the thumb covers the pointer";
    Button(false, 110, 150);
    Notes(50);
    At(m_clockStep += 500);
    EXPECT_EQ(Notes(50), std::vector<int32_t> {});

    // Above the thumb it pages towards the minimum.
    Move(110, 45);
    Button(true, 110, 45);
    Button(false, 110, 45);
    EXPECT_EQ(m_bar.GetValue(), 50);
}

TEST_F(ScrollBar, ArrowsStepAndRepeatEvery101MsAfter251Ms)
{
    MakeBar();
    Move(110, 210);
    StartClock();
    Button(true, 110, 210);
    EXPECT_EQ(m_bar.GetValue(), 1);
    // Repeats at 352, 453, 554, 655 and 756: the fifth is distinct from a
    // 250 + 100 ms rhythm (750).
    struct Check {
        uint32_t at;
        int32_t value;
    };
    for (Check check : std::initializer_list<Check> {
             { 251, 1 }, { 351, 1 }, { 352, 2 }, { 452, 2 }, { 453, 3 }, { 755, 5 }, { 756, 6 } }) {
        SCOPED_TRACE(check.at);
        At(check.at);
        EXPECT_EQ(m_bar.GetValue(), check.value);
    }
    Button(false, 110, 210);
    At(1200);
    EXPECT_EQ(m_bar.GetValue(), 6);
    Move(110, 30);
    Button(true, 110, 30);
    Button(false, 110, 30);
    EXPECT_EQ(m_bar.GetValue(), 5);
    EXPECT_EQ(Notes(50), (std::vector<int32_t> { 14, 14, 14, 14, 14, 14, 14 }));
}

TEST_F(ScrollBar, DragFollowsThePointerAndEndsOnTheRoundedValue)
{
    MakeBar();
    int32_t const top = ThumbY();
    Move(110, top + 5);
    Button(true, 110, top + 5);
    EXPECT_EQ(m_bar.GetDragButton()->GetState(), XGUI_PRESSED);
    Move(110, top + 15);
    // Ten pixels of a 144-pixel space over 90 values.
    EXPECT_DOUBLE_EQ(m_bar.GetExactValue(), 10 * 90.0 / 144);
    EXPECT_EQ(ThumbY(), top + 10);
    Move(300, top + 25);
    EXPECT_DOUBLE_EQ(m_bar.GetExactValue(), 20 * 90.0 / 144) << "the drag goes on beside the bar";
    Button(false, 300, top + 25);
    EXPECT_DOUBLE_EQ(m_bar.GetExactValue(), 13.0);
    EXPECT_EQ(m_bar.GetDragButton()->GetState(), XGUI_RELEASED);
    // A drag far past the end stops at the last start position.
    Move(110, ThumbY() + 2);
    Button(true, 110, ThumbY() + 2);
    Move(110, 290);
    Button(false, 110, 290);
    EXPECT_EQ(m_bar.GetValue(), 90);
}

TEST_F(ScrollBar, WheelRangesThumbAndDisabledBar)
{
    MakeBar();
    Click(110, 150);
    m_bar.SetValue(0);
    m_window.SetFocus(&m_bar);
    Notes(50);
    for (int notches : { -1, -120 }) {
        SCOPED_TRACE(notches);
        int32_t const before = m_bar.GetValue();
        Wheel(notches);
        EXPECT_EQ(m_bar.GetValue(), before + 3);
    }
    Wheel(1);
    EXPECT_EQ(m_bar.GetValue(), 3);
    m_bar.SetMouseWheelDelta(5);
    Wheel(-1);
    EXPECT_EQ(m_bar.GetValue(), 8);
    EXPECT_EQ(Notes(50), (std::vector<int32_t> { 14, 14, 14, 14 }));

    // Changes below 0.001 are no change.
    m_bar.SetValue(8.0005);
    EXPECT_EQ(Notes(50), std::vector<int32_t> {});
    m_bar.SetValue(8.01);
    EXPECT_EQ(Notes(50), (std::vector<int32_t> { 14 }));

    // The same range again changes nothing.
    BitmapClip const* thumbBitmap = m_bar.GetDragButton()->GetStateBitmap(0);
    m_bar.SetRange(0, 99, 10);
    EXPECT_EQ(m_bar.GetDragButton()->GetStateBitmap(0), thumbBitmap);

    // A page as large as the range: the last start position is the minimum.
    m_bar.SetRange(0, 9, 10);
    EXPECT_EQ(m_bar.GetValue(), 0);
    EXPECT_EQ(Notes(50), (std::vector<int32_t> { 14 }));
    m_bar.SetValue(5);
    Wheel(-1);
    EXPECT_EQ(m_bar.GetValue(), 0);
    EXPECT_EQ(Notes(50), std::vector<int32_t> {});

    m_bar.SetRange(0, 100000, 1);
    EXPECT_EQ(m_bar.GetThumbLength(), SliderEx::kMinThumbLength);
    EXPECT_EQ(m_bar.GetDragButton()->GetHeight(), SliderEx::kMinThumbLength);

    m_bar.SetState(XGUI_DISABLED);
    Click(110, 150);
    Wheel(-1);
    Click(110, 210);
    EXPECT_EQ(m_bar.GetValue(), 0);
    EXPECT_EQ(Notes(50), std::vector<int32_t> {});
}

TEST_F(ScrollBar, ThumbBitmapsAreComposedAtTheThumbsSize)
{
    MakeBar();
    auto body = Solid(8, 8, Rgba(200, 0, 0, 255));
    auto mark = Solid(4, 4, Rgba(0, 0, 200, 255));
    m_bar.GetDragButton()->SetFlag(CNTRL_HASBITMAP);
    m_bar.SetThumbBitmaps(body->ToBitmapClip(), body->ToBitmapClip(), body->ToBitmapClip(), mark->ToBitmapClip(),
        mark->ToBitmapClip(), mark->ToBitmapClip());
    m_bar.SetRange(0, 49, 10);
    // A track of 160 over 50 values in pages of 10: 32 pixels.
    BitmapClip const* thumb = m_bar.GetDragButton()->GetStateBitmap(0);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(std::make_pair(thumb->GetWidth(), thumb->GetHeight()), std::make_pair(20, 32));
    Rgba pixel;
    ASSERT_TRUE(thumb->GetPixel(10, 16, pixel));
    EXPECT_EQ(pixel, Rgba(0, 0, 200, 255)) << "the mark in the middle";
    ASSERT_TRUE(thumb->GetPixel(1, 1, pixel));
    EXPECT_EQ(pixel, Rgba(200, 0, 0, 255));

    m_bar.SetValue(40);
    Rgb black { 0, 0, 0 };
    Render::Instance().ClearScreen(black);
    m_bar.Draw(0, 0);
    // The thumb stands at the end of the track: 20 + 20 + 128.
    EXPECT_EQ(Pixel(101, 169), Rgba(200, 0, 0, 255));
    EXPECT_EQ(Pixel(101, 167), Rgba(0, 0, 0, 255));
    m_bar.SetState(XGUI_DISABLED);
    Render::Instance().ClearScreen(black);
    m_bar.Draw(0, 0);
    EXPECT_EQ(Pixel(101, 169), Rgba(0, 0, 0, 255)) << "a disabled bar draws no thumb";
}

TEST_F(ScrollBar, PartsAtTheEdgesOfTheRangeAreClampedNotWrapped)
{
    // A fuzzed dialog gave a slider at y = 2147483647 and an id at the top of
    // the range: the thumb's place and the parts' ids overflowed.
    SliderEx bar;
    ASSERT_TRUE(bar.Create(INT32_MAX, 0, INT32_MAX, 20, 100, 10, 0));
    EXPECT_EQ(bar.GetDragButton()->GetY(), INT32_MAX);
    EXPECT_EQ(bar.GetDownButton()->GetY(), INT32_MAX);
    SliderEx wide;
    ASSERT_TRUE(wide.Create(70, INT32_MAX, 0, 100, 20, 10, CNTRL_HSLIDER));
    EXPECT_EQ(wide.GetDragButton()->GetX(), INT32_MAX);
}
