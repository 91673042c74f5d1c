/*
 * Checks drawing between bitmaps, onto the back buffer and into rendering layers, then screen
 * captures and the span blending beneath. Bitmap targets are clipped by their own size, while
 * screen drawing is also limited by the dirty region and lands in the top layer. The tests mostly
 * count pixels of a colour, so the expected numbers are areas that can be worked out by hand.
 * Screen tests share the one Render instance, which the ScreenDrawing fixture sets up and shuts
 * down around each test. Where a fast route exists, its result is compared with a simpler one.
 */
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/blendspan.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/scratchfolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace {

using BitmapPtr = ManagedBitmap;

BitmapPtr Filled(int width, int height, Rgba colour)
{
    BitmapPtr bitmap(BitmapManager::Instance().Create(width, height));
    bitmap->FillRect({ 0, 0, width, height }, colour);
    return bitmap;
}

// A position outside the bitmap records a failure, so a wrong coordinate in a test cannot pass
// unnoticed.
Rgba PixelOf(Bitmap const& bitmap, int x, int y)
{
    Rgba pixel;
    EXPECT_TRUE(bitmap.GetPixel(x, y, pixel));
    return pixel;
}

// Counts the pixels of the bitmap that equal the colour.
int Count(Bitmap const& bitmap, Rgba colour)
{
    int n = 0;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            n += PixelOf(bitmap, x, y) == colour;
    return n;
}

Rgba const kRed(255, 0, 0, 255);
Rgba const kBlue(0, 0, 255, 255);
Rgba const kBlack(0, 0, 0, 255);
Rgba const kWhite(255, 255, 255, 255);

TEST(Drawing, BitmapToBitmapClipsToTheTarget)
{
    auto& render = Render::Instance();
    // Left half red, right half blue, so the colour that arrives tells which source columns were
    // read.
    auto source = Filled(20, 10, kRed);
    source->FillRect({ 10, 0, 10, 10 }, kBlue);
    auto target = Filled(30, 30, Rgba());

    // dx = -10 copies the inside part, taken from sx + 10.
    render.Copy(source.get(), target.get(), -10, 0, 0, 0, 20, 10);
    EXPECT_EQ(PixelOf(*target, 0, 0), kBlue);
    // Source columns 10 to 19 over 10 rows.
    EXPECT_EQ(Count(*target, kBlue), 100);
    EXPECT_EQ(Count(*target, kRed), 0);

    // Counts the clear pixels before and after a call. The calls that name a position inside the
    // target aim at rows from 20 down, which are still clear, so a stray write would lower the
    // count.
    auto untouched = [&](auto draw) {
        auto before = Count(*target, Rgba());
        draw();
        EXPECT_EQ(Count(*target, Rgba()), before);
    };
    // 5 + 20 is past the source width of 20. Between bitmaps such a source rectangle is refused as
    // a whole, not cut.
    untouched([&] { render.Copy(source.get(), target.get(), 0, 20, 5, 0, 20, 10); }); // sx + w past the source
    untouched([&] { render.Copy(source.get(), target.get(), 0, 20, -5, 0, 10, 5); }); // sx < 0
    untouched([&] { render.CopyForced(source.get(), target.get(), 0, 20, 0, -1, 5, 5); }); // sy < 0
    untouched([&] { render.Blit(source.get(), target.get(), 0, 20, 0, 0, 21, 5, 255); }); // w past the width
    untouched([&] { render.Blit(source.get(), target.get(), 0, 20, 0, 0, 5, 5, 0); }); // opacity 0
    untouched([&] { render.Copy(source.get(), target.get(), 40, 0); }); // outside the target
    untouched([&] { render.Copy(source.get(), nullptr, 0, 0); });

    // Columns 25 to 29 fit, so 5 of the 10 red source columns arrive, over 10 rows.
    render.CopyForced(source.get(), target.get(), 25, 20, 0, 0, 20, 10);
    EXPECT_EQ(Count(*target, kRed), 50);

    // Whole rows of both bitmaps go as one block.
    auto wide = Filled(30, 4, kBlue);
    render.CopyForced(wide.get(), target.get(), 0, 26, 0, 0, 30, 4);
    EXPECT_EQ(PixelOf(*target, 29, 29), kBlue);
}

TEST(Drawing, BlitBlendsWithOpacity)
{
    auto& render = Render::Instance();
    auto source = Filled(2, 1, kBlue);
    auto target = Filled(2, 1, kRed);
    render.Blit(source.get(), target.get(), 0, 0, 255);
    EXPECT_EQ(PixelOf(*target, 1, 0), kBlue);

    target->FillRect({ 0, 0, 2, 1 }, kRed);
    render.Blit(source.get(), target.get(), 0, 0, 128); // alpha (255 * 128) >> 8 = 127
    Rgba expected = kRed;
    // Blend gives the reference result, so the test checks how opacity turns into alpha and not
    // the rounding inside Blend.
    expected.Blend(0, 0, 255, 127);
    EXPECT_EQ(PixelOf(*target, 0, 0), expected);
}

TEST(Drawing, ClipFormsCutTheSourceToTheClip)
{
    auto& render = Render::Instance();
    auto& manager = BitmapManager::Instance();
    auto source = Filled(20, 20, kRed);
    source->FillRect({ 5, 5, 5, 5 }, kBlue);
    // The clip's own (0, 0) is pixel (5, 5) of the source, the corner of the blue square.
    BitmapClip* clip = manager.CreateClip(source.get(), { 5, 5, 10, 10 });
    auto target = Filled(10, 10, Rgba());
    // (-2, -2, 4, 4) of the clip is its (0, 0, 2, 2); the target position stays.
    render.Copy(clip, target.get(), 0, 0, -2, -2, 4, 4);
    EXPECT_EQ(Count(*target, kBlue), 4);
    EXPECT_EQ(PixelOf(*target, 1, 1), kBlue);
    EXPECT_EQ(PixelOf(*target, 2, 2), Rgba());

    // Tiles of a 30 x 20 clip over 70 x 50: 2 x 2 full, a 10-wide column,
    // a 10-high row and a 10 x 10 corner.
    auto sheet = Filled(30, 20, kRed);
    // The blue square marks the top-left of a tile, so it shows where the copies start.
    sheet->FillRect({ 0, 0, 10, 10 }, kBlue);
    BitmapClip* tile = manager.CreateClip(sheet.get());
    auto floor = Filled(80, 60, Rgba());
    render.CopyTiled(tile, floor.get(), 0, 0, 0, 0, 70, 50);
    EXPECT_EQ(Count(*floor, Rgba()), 80 * 60 - 70 * 50);
    // Tiles start at columns 0, 30, 60 and rows 0, 20, 40. Even the cut ones keep at least 10 x 10
    // pixels, so all nine blue squares are whole.
    EXPECT_EQ(Count(*floor, kBlue), 9 * 100);
    EXPECT_EQ(PixelOf(*floor, 60, 40), kBlue); // the corner
    EXPECT_EQ(PixelOf(*floor, 69, 49), kBlue);
    EXPECT_EQ(PixelOf(*floor, 65, 15), kRed); // the column below a tile's top-left

    // Upside down, only into a bitmap of the clip's size.
    auto flipped = Filled(30, 20, Rgba());
    render.VerticalFlip(tile, flipped.get());
    EXPECT_EQ(PixelOf(*flipped, 0, 19), kBlue);
    EXPECT_EQ(PixelOf(*flipped, 0, 0), kRed);
    auto other = Filled(30, 21, Rgba());
    render.VerticalFlip(tile, other.get());
    EXPECT_EQ(Count(*other, Rgba()), 30 * 21);

    // The clips go before the bitmaps they refer to, which live until the end of the scope.
    manager.DestroyClip(tile);
    manager.DestroyClip(clip);
}

// Gives a test a 64 x 48 back buffer and an empty dirty region. The region is cleared by hand
// because Render is a singleton and nothing may carry over from an earlier test. If the buffer
// cannot be created, the fatal assertion in SetUp keeps the test body from running, while TearDown
// still calls Exit.
class ScreenDrawing : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(render.CreateBackBuffer(64, 48));
        render.GetClipRegion().Clear();
    }
    void TearDown() override { render.Exit(); }

    // Rows are 64 pixels wide here, so this and CountBack do not fit a test that creates a buffer
    // of another size.
    Rgba Back(int x, int y) const { return render.GetBackBuffer()[y * 64 + x]; }
    int CountBack(Rgba colour) const
    {
        int n = 0;
        for (int i = 0; i < 64 * 48; ++i)
            n += render.GetBackBuffer()[i] == colour;
        return n;
    }

    Render& render = Render::Instance();
};

TEST_F(ScreenDrawing, ScreenFormsDrawOnlyTheDirtyRegion)
{
    EXPECT_EQ(CountBack(kBlack), 64 * 48);
    auto source = Filled(10, 10, kRed);
    // Nothing is dirty yet, so the blit leaves the buffer black.
    render.Blit(source.get(), 0, 0, 255);
    EXPECT_EQ(CountBack(kRed), 0);

    render.InvalidateArea(5, 5, 10, 10);
    render.Blit(source.get(), 0, 0, 255);
    // The dirty square covers 5 to 14 and the source 0 to 9 on both axes, which share 5 x 5
    // pixels.
    EXPECT_EQ(CountBack(kRed), 25);
    EXPECT_EQ(Back(5, 5), kRed);

    // Copy draws nothing while flipping is off.
    auto blue = Filled(10, 10, kBlue);
    render.EnableFlipScreen(false);
    render.Copy(blue.get(), 5, 5);
    EXPECT_EQ(CountBack(kBlue), 0);
    render.EnableFlipScreen(true); // the whole screen becomes dirty
    render.Copy(blue.get(), 30, 30);
    EXPECT_EQ(CountBack(kBlue), 100);

    // A source rectangle reaching past the source is cut to it.
    render.Copy(blue.get(), 40, 0, -5, 0, 10, 10);
    EXPECT_EQ(Back(44, 0), kBlack);
    EXPECT_EQ(Back(45, 0), kBlue);
    // Source columns and rows 5 to 9 remain of the 10 asked for, so a 5 x 5 square ends at (4,
    // 44).
    render.BlitForced(source.get(), 0, 40, 5, 5, 10, 10);
    EXPECT_EQ(Back(4, 44), kRed);
    EXPECT_EQ(Back(5, 44), kBlack);
}

TEST_F(ScreenDrawing, BlitGoesOnPastARectangleOutsideTheLayer)
{
    // Dirty bands: (0, 0, 4, 4) misses the layer, (20, 20, 4, 4) lies inside it.
    render.InvalidateArea(0, 0, 4, 4);
    render.InvalidateArea(20, 20, 4, 4);
    std::vector<Rgba> layer(30 * 30, Rgba());
    ASSERT_TRUE(render.PushRenderingLayer(layer.data(), 10, 10, 30, 30));
    auto source = Filled(64, 48, kRed);
    render.Blit(source.get(), 0, 0, 255);
    // Screen pixel (20, 20) is (10, 10) in a layer placed at (10, 10).
    EXPECT_EQ(layer[10 * 30 + 10], kRed);
    render.BlitForced(source.get(), 0, 0, 0, 0, 64, 48);
    // The forced form keeps to the dirty region too, so the count stays at 4 x 4.
    EXPECT_EQ(std::count(layer.begin(), layer.end(), kRed), 16);
    EXPECT_TRUE(render.PopRenderingLayer());
    // The bottom layer cannot be popped, which leaves one layer.
    EXPECT_FALSE(render.PopRenderingLayer());
    EXPECT_EQ(render.GetLayerCount(), 1u);
    EXPECT_FALSE(render.PushRenderingLayer(nullptr, 0, 0, 5, 5));
    EXPECT_FALSE(render.PushRenderingLayer(layer.data(), 0, 0, 0, 5));
}

TEST_F(ScreenDrawing, FadedLayerBlendsAsApplyOpacityAndAnOpaqueBlit)
{
    // A random layer reaching past the screen's left and bottom edges, onto a
    // random screen, under a dirty region of two rectangles: the faded blit
    // must leave the same back buffer as the bitmap route it replaces, and the
    // layer as it was.
    std::mt19937 random(11);
    std::vector<Rgba> screen(64 * 48);
    for (Rgba& pixel : screen)
        pixel = Rgba::FromWord(random());
    int const width = 37;
    int const height = 21;
    // Covers columns -5 to 31 and rows 33 to 53 of a screen with 48 rows. The pixel pointer is
    // filled in once the vector has its contents.
    Render::RenderingLayer layer { nullptr, -5, 33, width, height };
    std::vector<Rgba> pixels(size_t(width * height));
    for (Rgba& pixel : pixels)
        pixel = Rgba::FromWord(random());
    layer.pixels = pixels.data();
    auto const original = pixels;
    // The values lie strictly between clear and opaque, including both ends of that range.
    for (int opacity : { 1, 128, 200, 254 }) {
        SCOPED_TRACE(opacity);
        // Both routes must start from the same dirty region, so it is rebuilt before each of them,
        // as the screen is.
        auto dirty = [&] {
            render.GetClipRegion().Clear();
            render.InvalidateArea(0, 30, 20, 18);
            render.InvalidateArea(25, 40, 39, 5);
        };
        std::copy(screen.begin(), screen.end(), render.GetBackBuffer());
        dirty();
        // The reference route fades a copy of the layer and then blits it at full opacity.
        BitmapPtr faded(BitmapManager::Instance().Create(width, height));
        std::copy(pixels.begin(), pixels.end(), faded->GetImage());
        faded->ApplyOpacity(static_cast<unsigned char>(opacity));
        render.Blit(faded.get(), layer.x, layer.y, 255);
        std::vector<Rgba> const expected(render.GetBackBuffer(), render.GetBackBuffer() + 64 * 48);

        std::copy(screen.begin(), screen.end(), render.GetBackBuffer());
        dirty();
        render.BlitFaded(layer, opacity);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), render.GetBackBuffer()));
        // Guards against both routes agreeing because neither drew anything.
        EXPECT_NE(expected, screen);
        EXPECT_EQ(pixels, original);
    }
}

TEST_F(ScreenDrawing, ScratchLayersComeClearedOnePerDepth)
{
    Rgba* bottom = render.ClearedScratchLayer(8, 4);
    ASSERT_NE(bottom, nullptr);
    // Dirties the buffer, so that a later all-clear count proves it was cleared again.
    std::fill_n(bottom, 32, kRed);
    // The depth of the layer stack selects the scratch buffer, so this push makes the next request
    // use another one.
    ASSERT_TRUE(render.PushRenderingLayer(bottom, 0, 0, 8, 4));
    // One layer deeper: its own buffer, the one below untouched.
    Rgba* nested = render.ClearedScratchLayer(4, 4);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(std::count(nested, nested + 16, Rgba()), 16);
    EXPECT_EQ(std::count(bottom, bottom + 32, kRed), 32);
    EXPECT_TRUE(render.PopRenderingLayer());
    // Back at the first depth the buffer is handed out again, cleared, and
    // grows for a larger layer.
    EXPECT_EQ(render.ClearedScratchLayer(8, 4), bottom);
    EXPECT_EQ(std::count(bottom, bottom + 32, Rgba()), 32);
    // Growing may move the buffer, so the old pointer is not used from here on.
    Rgba* larger = render.ClearedScratchLayer(100, 100);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(std::count(larger, larger + 10000, Rgba()), 10000);
    EXPECT_EQ(render.ClearedScratchLayer(0, 5), nullptr);
    // 1.6 billion pixels still fit a signed 32-bit count, but their 6.4 billion bytes do not fit
    // 32 bits; the request is refused with a null pointer.
    EXPECT_EQ(render.ClearedScratchLayer(40000, 40000), nullptr);
    render.Exit();
    EXPECT_EQ(render.ClearedScratchLayer(8, 4), nullptr);
    EXPECT_EQ(render.GetLayerCount(), 0u);
    // Puts the back buffer back before TearDown shuts the renderer down.
    ASSERT_TRUE(render.CreateBackBuffer(64, 48));
}

TEST_F(ScreenDrawing, FillsAndFramesIntoTheTopLayer)
{
    render.InvalidateScreen();
    // A translucent window's layer at (10, 10): the fill lands at its own pixels.
    std::vector<Rgba> layer(20 * 20, Rgba());
    render.PushRenderingLayer(layer.data(), 10, 10, 20, 20);
    // The fill covers 5 to 14 and the layer starts at 10, so 5 x 5 pixels land in it. Screen pixel
    // (14, 14) is (4, 4) of the layer.
    render.FillRect(5, 5, 10, 10, kBlue);
    EXPECT_EQ(std::count(layer.begin(), layer.end(), kBlue), 25);
    EXPECT_EQ(layer[4 * 20 + 4], kBlue);
    EXPECT_EQ(CountBack(kBlue), 0);
    render.PopRenderingLayer();

    struct Case {
        int thickness;
        int covered;
    };
    // A thickness t leaves a hole of 10 - 2t on each side: for 2 that is 100 - 36 = 64, for 1 it
    // is 100 - 64 = 36. From 5 on the hole is gone, and 6 must not count pixels beyond the square.
    for (auto c : { Case { 6, 100 }, Case { 5, 100 }, Case { 2, 64 }, Case { 1, 36 }, Case { 0, 0 } }) {
        Rgb black;
        render.ClearScreen(black);
        render.FrameRect(0, 0, 10, 10, kRed, c.thickness);
        EXPECT_EQ(CountBack(kRed), c.covered) << c.thickness;
    }
    // Translucent: thickness 5 covers every pixel once.
    Rgb black;
    render.ClearScreen(black);
    render.FrameRect(0, 0, 10, 10, Rgba(255, 0, 0, 128), 5);
    // A pixel painted twice, such as a corner shared by two edges, would be redder than this and
    // drop out of the count.
    Rgba once = kBlack;
    once.Blend(255, 0, 0, 128);
    EXPECT_EQ(CountBack(once), 100);
    // Cut by the layer: the frame runs along the cut, and a cut thinner than
    // the frame stays inside the buffer.
    render.ClearScreen(black);
    // What is left is columns 0 to 14 and rows 45 to 47. Three rows are fewer than the thickness
    // of 4, so the whole piece is filled.
    render.FrameRect(-5, 45, 20, 20, kRed, 4);
    EXPECT_EQ(CountBack(kRed), 15 * 3);
    // Alpha 0 draws nothing.
    render.FrameRect(0, 0, 10, 10, Rgba(1, 1, 1, 0), 2);
    EXPECT_EQ(CountBack(Rgba(1, 1, 1, 255)), 0);
}

TEST_F(ScreenDrawing, CaptureWritesTheBackBufferAsABmp)
{
    ScratchFolder folder;
    std::string const name = folder / "shot.bmp";
    render.GetBackBuffer()[0] = Rgba(1, 2, 3, 4);
    ASSERT_TRUE(render.CaptureScreen(name));
    std::ifstream in(name, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // A 14-byte file header and a 40-byte info header come before the pixels.
    ASSERT_EQ(bytes.size(), 54u + 64 * 48 * 4);
    // The top byte is widened to unsigned before the shift, since shifting it into the sign bit of
    // an int could overflow; the height below is negative.
    auto le32 = [&](size_t at) { return int32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24); };
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le32(10), 54);
    EXPECT_EQ(le32(14), 40);
    EXPECT_EQ(le32(18), 64);
    // A negative height means the rows run from the top down, which is why buffer pixel 0 is found
    // at byte 54.
    EXPECT_EQ(le32(22), -48);
    EXPECT_EQ(bytes[28], 32);
    EXPECT_EQ(bytes[54], 3); // blue first
    // Unlike the PNG capture, the BMP keeps the alpha byte of the buffer.
    EXPECT_EQ(bytes[57], 4);

    ox::log::CaptureSink sink;
    EXPECT_FALSE(render.CaptureScreen(folder / "missing/shot.bmp"));
    EXPECT_TRUE(sink.Contains("CaptureScreen: could not open file"));
    // TearDown calls Exit once more, so a second call has to be harmless.
    render.Exit();
    EXPECT_FALSE(render.CaptureScreen(name));
    EXPECT_TRUE(sink.Contains("render.render: CaptureScreen: not created"));
}

TEST_F(ScreenDrawing, ClassicScreenCaptureSize)
{
    // Replaces the fixture's smaller buffer; 800 x 600 pixels of 4 bytes are the 1920000 below.
    ASSERT_TRUE(render.CreateBackBuffer(800, 600));
    ScratchFolder folder;
    auto const name = folder / "screen.bmp";
    ASSERT_TRUE(render.CaptureScreen(name));
    EXPECT_EQ(std::filesystem::file_size(name), 54u + 1920000u);
}

TEST(BlendSpan, VectorFormsEqualTheScalarRule)
{
    using Form = void (*)(Rgba*, Rgba const*, int, int, AlphaScale);
    std::vector<std::pair<char const*, Form>> forms { { "chosen", BlendSpan }, { "baseline", BlendSpanBaseline } };
    // The wide form is run only where the processor check allows it.
    if (HasWideBlend())
        forms.emplace_back("wide", BlendSpanWide);
    // Every colour and alpha of the source over sample targets, at full and
    // reduced opacity.
    Rgba const targets[] = { Rgba(0, 0, 0, 0), Rgba(255, 255, 255, 255), Rgba(255, 0, 0, 255), Rgba(12, 200, 77, 128),
        Rgba(250, 3, 90, 1), Rgba(90, 91, 92, 254) };
    std::vector<Rgba> source;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            source.push_back(Rgba(uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(a)));
    for (auto const& [name, form] : forms) {
        // 300 lies above the usual range and 0 below any visible opacity, so the forms must treat
        // both ends alike.
        for (int opacity : { 255, 128, 1, 254, 300, 0 }) {
            for (Rgba const target : targets) {
                for (AlphaScale scale : { AlphaScale::Shift, AlphaScale::Divide }) {
                    std::vector<Rgba> vector(source.size(), target);
                    std::vector<Rgba> scalar(source.size(), target);
                    form(vector.data(), source.data(), int(source.size()), opacity, scale);
                    BlendSpanScalar(scalar.data(), source.data(), int(source.size()), opacity, scale);
                    // Stops at the first difference, as comparing on would print vectors of 65536
                    // pixels again and again.
                    ASSERT_EQ(vector, scalar) << name << " " << opacity << " " << int(scale);
                }
            }
        }
        // Random buffers with odd widths reach the narrower steps and the scalar
        // tail; the runs of opaque and clear pixels reach the whole-step shortcuts.
        std::mt19937 random(3);
        for (int width : { 1, 3, 5, 7, 9, 13, 31, 1001 }) {
            for (int opacity : { 255, 200 }) {
                std::vector<Rgba> from(static_cast<size_t>(width));
                std::vector<Rgba> vector(static_cast<size_t>(width));
                for (int i = 0; i < width; ++i) {
                    from[size_t(i)] = Rgba::FromWord(random());
                    // Runs of 16 pixels are random, opaque and clear in turn. Widths up to 13 stay
                    // random, 31 reaches the opaque run, and only 1001 reaches the clear one.
                    if ((i / 16) % 3 == 1)
                        from[size_t(i)].a = 255;
                    else if ((i / 16) % 3 == 2)
                        from[size_t(i)].a = 0;
                    vector[size_t(i)] = Rgba::FromWord(random());
                }
                auto scalar = vector;
                form(vector.data(), from.data(), width, opacity, AlphaScale::Shift);
                BlendSpanScalar(scalar.data(), from.data(), width, opacity, AlphaScale::Shift);
                EXPECT_EQ(vector, scalar) << name << " " << width << " " << opacity;
            }
        }
    }
}

} // namespace
