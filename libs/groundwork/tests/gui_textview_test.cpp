/*
 * Drives a text view and a slider through a window with mouse, wheel and clock input, then
 * compares their values, states and notifications. Notes returns what a control has sent since the
 * last call and empties the list, so a bare call discards what earlier steps produced. The text
 * view tests need a real font because they work with measured heights, and they skip without one.
 */
#include "scrollfixture.h"

#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/slider.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/textview.h"
#include "groundwork/log/capturesink.h"

#include <string>

namespace {

using TextViewAndSlider = ScrollFixture;

std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Line " + std::to_string(i) + " of the text view\n";
    return text;
}

} // namespace

TEST_F(TextViewAndSlider, TextViewRangesScrollsByWheelWithFocusAndKeepsItsPlace)
{
    CFont* font = Font();
    if (!font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    manager().SetDefaultFont(font);
    // 200 wide with a 20-pixel bar: 175 pixels of text beside a gap of 5.
    std::string const text = Lines(4);
    // The width must equal the text width inside the view. Otherwise the lines could wrap
    // differently and the view would not be exactly as tall as its text.
    int const height = font->GetTextHeight(text.c_str(), 175, -1, 0);
    ASSERT_GT(height, 20);

    TextView view;
    ASSERT_EQ(view.Create(70, 10, 10, 200, height, 20, 20, 0), 1);
    m_window.AddCntrl(&view, 0);
    ASSERT_TRUE(view.SetText("Short"));
    EXPECT_EQ(view.GetBitmapHeight(), height) << "a short text fills the view";
    EXPECT_EQ(view.GetSlider()->GetState(), XGUI_HIDDEN);

    // Exactly as tall as the view: five rows more and a range of five.
    ASSERT_TRUE(view.SetText(text));
    EXPECT_EQ(view.GetBitmapHeight(), height + 5);
    EXPECT_NE(view.GetSlider()->GetState(), XGUI_HIDDEN);
    int32_t min = 0;
    int32_t max = 0;
    int32_t page = 0;
    view.GetSlider()->GetRange(min, max, page);
    // The last start position is max - page + 1, so this is the distance the bar can travel: a
    // range of 0 to 99 in pages of 10 would give 90.
    EXPECT_EQ(max - page + 1 - min, 5);

    // The wheel reaches it only with the focus.
    Click(300, 250);
    Wheel(-1);
    EXPECT_EQ(view.GetSlider()->GetValue(), 0);
    m_window.SetFocus(&view);
    Wheel(-1);
    EXPECT_EQ(view.GetSlider()->GetValue(), 3);

    // A longer text keeps the place while the bar stays shown.
    ASSERT_TRUE(view.SetText(Lines(12)));
    EXPECT_EQ(view.GetSlider()->GetValue(), 3);
    Wheel(-1);
    // Six lies beyond the five the old text allowed, so the range has grown with the text.
    EXPECT_EQ(view.GetSlider()->GetValue(), 6);
    ASSERT_TRUE(view.SetText("Short again"));
    EXPECT_EQ(view.GetSlider()->GetValue(), 0);
    EXPECT_EQ(view.GetSlider()->GetState(), XGUI_HIDDEN);
}

TEST_F(TextViewAndSlider, TextViewRefusesATextWithoutRoom)
{
    CFont* font = Font();
    if (!font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    manager().SetDefaultFont(font);
    TextView view;
    // A width of 24 less the 20-pixel bar and the gap of 5 leaves -1 pixels for text.
    ASSERT_EQ(view.Create(71, 10, 10, 24, 100, 20, 20, 0), 1);
    m_window.AddCntrl(&view, 0);
    ox::log::CaptureSink sink;
    EXPECT_FALSE(view.SetText("No room"));
    EXPECT_EQ(view.GetBitmapHeight(), 0);
    ASSERT_EQ(sink.Lines().size(), 1u);
    EXPECT_NE(sink.Lines()[0].find("TextView::SetText:"), std::string::npos) << sink.Lines()[0];
    // Nothing is asserted here: drawing a view that has no text bitmap just has to return.
    view.Draw(0, 0);

    TextView fontless;
    fontless.Create(72, 10, 10, 200, 100, 20, 20, 0);
    // A default font is set above, so the view's own font is cleared explicitly.
    fontless.SetFont(nullptr, nullptr);
    EXPECT_FALSE(fontless.SetText("No font"));
}

namespace {

// A vertical slider at (150, 20), 20 x 200: arrows 20 high, a track of 160,
// range (0, 99) in pages of 10: a thumb of 16, last start position 90.
class Slider : public ScrollFixture {
protected:
    void SetUp() override
    {
        ScrollFixture::SetUp();
        UseDefaultArrows();
        // The size matches the thumb: 160 pixels of track * 10 / 100 values = 16.
        m_thumbBitmap = Solid(20, 16, Rgba(0, 200, 0, 255));
        m_slider.Create(80, 150, 20, 20, 200, 0, 99, 0, 10, 0);
        m_slider.GetDragButton()->SetBitmap(m_thumbBitmap->ToBitmapClip(), nullptr, nullptr, nullptr);
        m_window.AddCntrl(&m_slider, 0);
        Frames();
        Notes(80);
    }
    void TearDown() override
    {
        // The slider is a member and outlives TearDown, so it leaves the window while both still
        // exist; the bitmap goes next, and the base fixture last.
        m_window.RemoveCntrl(&m_slider);
        m_thumbBitmap.reset();
        ScrollFixture::TearDown();
    }

    OwnedBitmap m_thumbBitmap;
    CSlider m_slider;
};

} // namespace

TEST_F(Slider, WheelStepsByThreeAndSetValueSendsNothing)
{
    // A click beside the slider makes the window the active one, which the wheel goes to.
    Click(300, 100);
    Notes(80);
    m_window.SetFocus(&m_slider);
    Wheel(-1);
    EXPECT_EQ(m_slider.GetValue(), 3);
    // A delta of -120 moves the value by the same 3 as -1, so the size of the delta does not
    // multiply the step.
    Wheel(-120);
    EXPECT_EQ(m_slider.GetValue(), 6);
    Wheel(1);
    EXPECT_EQ(m_slider.GetValue(), 3);
    EXPECT_EQ(Notes(80), (std::vector<int32_t> { 14, 14, 14 }));
    m_slider.SetValue(50);
    m_slider.SetValue(500);
    // 500 is clamped to the last start position, 99 - 10 + 1 = 90.
    EXPECT_EQ(m_slider.GetValue(), 90);
    EXPECT_EQ(Notes(80), std::vector<int32_t> {});
    m_slider.SetRange(0, 100000, 1);
    // In proportion the thumb would be far less than a pixel long, so the minimum applies.
    EXPECT_EQ(m_slider.GetThumbLength(), CSlider::kMinThumbLength);
}

TEST_F(Slider, DragPutsTheLeadingEdgeUnderThePointer)
{
    // The thumb starts at y = 40, below the upper arrow, so the press lands 5 pixels inside it.
    // The drag does not keep that offset: the thumb's top edge goes to the pointer itself.
    Move(160, 45);
    Button(true, 160, 45);
    for (int y : { 100, 150, 61 }) {
        SCOPED_TRACE(y);
        Move(160, y);
        // Within one value step (1.6 pixels) of whole-number arithmetic.
        EXPECT_NEAR(m_slider.GetDragButton()->GetY(), y, 2);
    }
    Move(160, 290);
    EXPECT_EQ(m_slider.GetValue(), 90) << "stops at the last start position";
    Button(false, 160, 290);
    EXPECT_FALSE(Notes(80).empty());
}

TEST_F(Slider, HeldArrowAndTrackRepeatEveryHundredMilliseconds)
{
    Move(160, 210);
    StartClock();
    Button(true, 160, 210);
    EXPECT_EQ(m_slider.GetValue(), 1) << "a click steps once at once";
    for (uint32_t t = 20; t <= 300; t += 20) {
        At(t);
        // Moving by one pixel each time gives every clock step a real pointer motion while staying
        // on the arrow. The value rises at 100, 200 and 300 ms, ending at 4.
        Move(160, t % 40 == 0 ? 211 : 210);
        EXPECT_EQ(m_slider.GetValue(), 1 + int32_t(t / 100)) << t;
    }
    Button(false, 160, 210);
    Notes(80);

    // The track pages by page − 1 at once, then every 100 ms while held.
    Move(160, 150);
    At(400);
    Button(true, 160, 150);
    // The arrow left the value at 4, and a page of 10 steps by 9.
    EXPECT_EQ(m_slider.GetValue(), 13);
    for (uint32_t t = 420; t <= 600; t += 20) {
        At(t);
        Move(160, t % 40 == 0 ? 151 : 150);
        // The value becomes 22 at 500 ms and 31 at 600 ms. Even then the thumb ends near y = 106,
        // short of the pointer, so the paging does not run out.
        EXPECT_EQ(m_slider.GetValue(), 13 + 9 * int32_t((t - 400) / 100)) << t;
    }
    Button(false, 160, 150);
    // One notification comes from the press and two from the repeats.
    EXPECT_EQ(Notes(80), (std::vector<int32_t> { 14, 14, 14 }));
}
