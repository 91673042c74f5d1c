/*
 * Checks three indicator controls, a progress bar, a timeout pie and a scrolling ticker, by
 * reading pixels of the bitmaps they compose and counting their repaints and callbacks. Plain
 * coloured backgrounds show which layer a sampled pixel comes from, and a font of fixed width
 * makes text sizes exact. The bar and the pie are driven through their setters alone, while the
 * ticker has to be added to the window and moves as frames advance the time. The bar's picture
 * comes from a template manager shared by the process, so the test registers it first and clears
 * it at the end.
 */
#include "controlfixture.h"

#include "groundwork/fontsystem/font.h"
#include "groundwork/gui/progressex.h"
#include "groundwork/gui/scrolltext.h"
#include "groundwork/gui/timeout.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/testing/bmpfile.h"

#include <cmath>
#include <cstring>

namespace {

// Every character 10 px wide and nothing drawn, so widths are exact.
class FixedFont : public CFont {
public:
    int32_t Load(char const*, int16_t) override { return 1; }
    int32_t CreateColor(TRGBA) override { return 1; }
    uint32_t Text(Bitmap*, int const*, int16_t, int16_t, int16_t, int16_t, TRGBA*, TTextInfo*, int32_t) override
    {
        ++texts;
        return 0;
    }
    uint32_t Text(Bitmap*, char const*, int16_t, int16_t, int16_t, int16_t, TRGBA*, TTextInfo*, int32_t) override
    {
        ++texts;
        return 0;
    }
    int DoLineBreak(std::string&, std::vector<std::string>&, int16_t) override { return 0; }
    // The result is narrowed to 16 bits, at most 32767. The 4000 characters of the ticker test
    // come to 40000 pixels, more than one call can return as it is.
    int16_t GetTextWidth(int const* text, int16_t, int16_t, int32_t) override
    {
        int n = 0;
        while (text[n])
            ++n;
        return static_cast<int16_t>(n * 10);
    }
    int16_t GetTextWidth(char const* text, int16_t, int16_t, int32_t) override
    {
        return static_cast<int16_t>(std::strlen(text) * 10);
    }
    int16_t GetTextHeight(int const*, int16_t, int16_t, int32_t) override { return 10; }
    int16_t GetTextHeight(char const*, int16_t, int16_t, int32_t) override { return 10; }

    int texts { 0 };
};

// Counts the calls, so a test can tell a single end of a pass from a repeated one.
class Listener : public IScrollTextCallbackInterface {
public:
    void OnScrollEnd() override { ++ends; }
    int ends { 0 };
};

class Indicators : public ControlFixture {
protected:
    static Rgba At(Bitmap const* bitmap, int x, int y)
    {
        Rgba colour;
        bitmap->GetPixel(x, y, colour);
        return colour;
    }
};

Rgba const kBlack(0, 0, 0, 255);
Rgba const kBlue(0, 0, 255, 255);
Rgba const kRed(255, 0, 0, 255);

} // namespace

TEST_F(Indicators, ProgressBarWidthsRedrawsAndRanges)
{
    Write("bar.bmp", SolidBmpFile(8, 8, 255, 0, 0));
    TemplateManager::Template bar;
    bar.name = "testbar";
    ASSERT_TRUE(bar.SetPart(TemplateManager::Center, m_runtime / "bar.bmp", 0, 0, -1, -1));
    ASSERT_TRUE(TemplateManager::Instance().AddTemplate(bar));
    auto background = Solid(220, 20, kBlue);
    // A see-through edge pixel, as a rounded track's corner has.
    Rgba const edge(100, 150, 200, 128);
    // Row 10, column 3 of a picture 220 wide. That lies left of the bar, which starts at x 10, so
    // no bar pixel can cover it.
    background->GetImage()[10 * 220 + 3] = edge;

    CProgressEx progress;
    ASSERT_EQ(progress.Create(5, 10, 10, 220, 20, CNTRL_HASBITMAP), 1);
    progress.SetBitmap(background.get(), nullptr, nullptr, nullptr);
    progress.SetBarBitmap("testbar", 0);
    // The bar may fill x 10 to 209 and y 5 to 14; the samples on row 8 run through it.
    progress.Init(10, 5, 200, 10);
    // Fetched once and read after every change, so the control has to keep composing into this
    // same bitmap.
    Bitmap const* composed = progress.GetComposed();
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(At(composed, 10, 8), kBlue) << "an empty bar at 0";
    EXPECT_EQ(At(composed, 3, 10), edge) << "the background as it is, not darkened by the cleared picture";

    struct Step {
        double value;
        int32_t width;
        bool redraw;
    };
    // Widths are rounded to whole pixels of 200: 0.5024 gives 100.48, still 100 and no redraw,
    // while 0.503 gives 100.6 and so 101. 1.7 is clamped to 1.0.
    Step const steps[] = { { 0.5, 100, true }, { 0.5024, 100, false }, { 0.503, 101, true }, { 1.7, 200, true } };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.value);
        int32_t const before = progress.ComposeCount();
        progress.SetValue(step.value);
        EXPECT_EQ(progress.ComposeCount() - before, step.redraw ? 1 : 0);
        // The last pixel of the bar is red and the one after it blue, which pins the width
        // exactly.
        EXPECT_EQ(At(composed, 10 + step.width - 1, 8), kRed);
        if (step.width < 200) {
            EXPECT_EQ(At(composed, 10 + step.width, 8), kBlue);
        }
    }
    EXPECT_EQ(progress.GetValue(), 1.0) << "clamped";

    // Values up to 0 show no bar even within the range: 0.0 lies halfway and would otherwise give
    // 100 pixels. Above 0 the whole range counts, so 0.5 gives 1.5 / 2 * 200 = 150.
    progress.SetRange(-1.0, 1.0);
    for (double v : { -1.0, -0.5, 0.0 })
        EXPECT_EQ(progress.BarWidth(v), 0) << v;
    EXPECT_EQ(progress.BarWidth(0.5), 150);
    progress.SetValue(-0.5);
    EXPECT_EQ(At(composed, 10, 8), kBlue);

    progress.SetRange(3.0, 3.0);
    // The value was -0.5; setting the range alone moves it inside.
    EXPECT_EQ(progress.GetValue(), 3.0);
    // Maximum minus minimum is 0 here and cannot serve as a divisor.
    EXPECT_EQ(progress.BarWidth(3.0), 0) << "an empty range shows an empty bar";
    EXPECT_EQ(At(composed, 10, 8), kBlue);
    TemplateManager::Instance().Clear();
}

TEST_F(Indicators, TimeoutPieQuadrantsAndRedraws)
{
    CTimeout pie;
    ASSERT_EQ(pie.Create(3, 0, 0, 64, 64, 32, 32, 30, 0), 1);
    EXPECT_EQ(pie.GetWidth(), 68);
    // Made to the 68 pixels the control reports, not the 64 passed to Create.
    auto background = Solid(68, 68, kBlue);
    pie.SetBitmap(background.get(), nullptr, nullptr, nullptr);
    pie.SetRange(0, 100);
    Bitmap const* bitmap = pie.GetPie();
    ASSERT_NE(bitmap, nullptr);

    // Sample points of each quadrant: upper right, lower right, lower left, upper left.
    std::pair<int, int> const points[] = { { 42, 22 }, { 42, 42 }, { 22, 42 }, { 22, 22 } };
    struct Case {
        int32_t value;
        bool black[4];
    };
    // The black share grows clockwise from the top: 75 leaves 25 of 100 elapsed, the upper right
    // quarter, and 50 gives the right half. At 100 the share would be 0, yet the full circle is
    // painted, just as at 0.
    Case const cases[] = {
        { 100, { true, true, true, true } },
        { 75, { true, false, false, false } },
        { 50, { true, true, false, false } },
        { 0, { true, true, true, true } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        // Each from the background: a falling value paints over the last pie.
        CTimeout fresh;
        fresh.Create(3, 0, 0, 64, 64, 32, 32, 30, 0);
        fresh.SetBitmap(background.get(), nullptr, nullptr, nullptr);
        fresh.SetRange(0, 100);
        // A value with an unchanged percentage is ignored, so going through 50 makes sure that the
        // 0 counts as a change.
        if (c.value == 0)
            fresh.SetValue(50);
        fresh.SetValue(c.value);
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(At(fresh.GetPie(), points[q].first, points[q].second), c.black[q] ? kBlack : kBlue)
                << "quadrant " << q;
        // About 44 pixels from the centre at (32, 32), well beyond the radius of 30.
        EXPECT_EQ(At(fresh.GetPie(), 1, 1), kBlue) << "outside the circle";
    }

    // A falling value paints over the last pie; a rising one restores the
    // background first.
    pie.SetValue(50);
    EXPECT_EQ(At(bitmap, 22, 42), kBlue);
    pie.SetValue(25);
    // At 25 three quarters are black, so the lower left joins the right half.
    EXPECT_EQ(At(bitmap, 22, 42), kBlack);
    EXPECT_EQ(At(bitmap, 42, 42), kBlack);
    pie.SetValue(75);
    // Back at 75 the lower right has to lose its black, which needs the background underneath.
    EXPECT_EQ(At(bitmap, 42, 42), kBlue);

    pie.SetRange(0, 200);
    pie.SetValue(150);
    int32_t const painted = pie.PaintCount();
    // 151 of 200 is 75.5 percent and counts the same as the 75 of 150. The new value is not even
    // stored. 148 is 74 percent and repaints.
    pie.SetValue(151);
    EXPECT_EQ(pie.GetValue(), 150) << "the same percentage changes nothing";
    EXPECT_EQ(pie.PaintCount(), painted);
    pie.SetValue(148);
    EXPECT_EQ(pie.PaintCount(), painted + 1);

    // A minimum other than 0: (maximum - value) / (maximum - minimum).
    CTimeout offset;
    offset.Create(4, 0, 0, 64, 64, 32, 32, 30, 0);
    offset.SetBitmap(background.get(), nullptr, nullptr, nullptr);
    offset.SetRange(100, 200);
    // (200 - 175) / (200 - 100) is a quarter, so the upper right alone turns black.
    offset.SetValue(175);
    EXPECT_EQ(At(offset.GetPie(), 42, 22), kBlack);
    EXPECT_EQ(At(offset.GetPie(), 42, 42), kBlue);

    // A pie over the first pixel blackens only the pie.
    CTimeout corner;
    // The centre is the bitmap's first pixel and the radius 6, so (15, 15) lies outside the
    // circle.
    corner.Create(5, 0, 0, 20, 20, 0, 0, 6, 0);
    corner.SetBitmap(background.get(), nullptr, nullptr, nullptr);
    corner.SetRange(0, 100);
    corner.SetValue(100);
    EXPECT_EQ(At(corner.GetPie(), 0, 0), kBlack);
    EXPECT_EQ(At(corner.GetPie(), 15, 15), kBlue);
}

TEST_F(Indicators, TickerRunsOnePassAndStops)
{
    FixedFont font;
    Listener listener;
    CScrollText ticker;
    ticker.Create("", 10, 200, 200, 20, 2, 0);
    ticker.SetFont(&font, nullptr);
    ASSERT_TRUE(ticker.SetText(std::string("0123456789")));
    EXPECT_EQ(ticker.GetTextPixelWidth(), 100);
    ticker.SetCallbackInterface(&listener);
    m_window.AddCntrl(&ticker, 0);
    // The interval of 5 is shorter than the 20 each Advance adds, so several intervals pass in
    // every frame.
    ticker.Start(5);
    Frames(1); // a timer counts from the frame after it was added

    int steps = 0;
    int32_t last = 0;
    // The bound of 1000 ends the loop if the ticker does not stop by itself.
    while (ticker.IsScrolling() && steps < 1000) {
        Advance(20);
        ++steps;
        // Checked again because the last step ends the pass and puts the offset back to 0.
        if (ticker.IsScrolling()) {
            EXPECT_EQ(ticker.GetOffset() - last, 2) << "one step per frame however many intervals passed";
            last = ticker.GetOffset();
        }
    }
    // The text enters at one side and leaves at the other: 200 of control and 100 of text, 300
    // pixels at 2 a step.
    EXPECT_EQ(steps, 150);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(ticker.GetOffset(), 0);

    // SetText while scrolling stops it for good.
    ticker.Start(5);
    Frames(1);
    Advance(20);
    ASSERT_EQ(ticker.GetOffset(), 2);
    ticker.SetText(std::string("abc"));
    EXPECT_EQ(ticker.IsScrolling(), 0);
    // One more advance shows that no timer is left to move the new text.
    Advance(20);
    EXPECT_EQ(ticker.GetOffset(), 0);

    // Wider than 16 bits of pixels: measured and drawn whole.
    ASSERT_TRUE(ticker.SetText(std::string(4000, 'w')));
    EXPECT_EQ(ticker.GetTextPixelWidth(), 40000);
    ASSERT_NE(ticker.GetTextBitmap(), nullptr);
    // The bitmap holds the text and the control's width besides: 40000 + 200.
    EXPECT_EQ(ticker.GetTextBitmap()->GetWidth(), 40200);

    // A step of 0 or below cannot move the text out: the pass ends.
    ticker.SetPixPerFrame(-3);
    ticker.Start(5);
    Frames(1);
    Advance(20);
    EXPECT_EQ(ticker.IsScrolling(), 0);
    // The first full pass and this one. Stopping through SetText did not call the listener.
    EXPECT_EQ(listener.ends, 2);
    Render::Instance().InvalidateScreen();
    Frames(1);
    // The ticker is a local object, so the window has to give up its pointer before the test
    // returns.
    m_window.RemoveCntrl(&ticker);
}
