/*
 * Pins down the pixel arithmetic, bounds handling and clip geometry of 32-bit bitmaps with
 * hand-worked numbers. The colour types are tested on their own first; then bitmaps made through
 * the manager are drawn on, resized, copied and clipped, and read back pixel by pixel. A bitmap's
 * size, byte count and whole-picture clip must change together. Bitmap handles give their bitmap
 * back by themselves, while clips are raw pointers that a test must destroy.
 */
#include "groundwork/core/refcount.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/rgb.h"
#include "groundwork/render/trgba.h"

#include <gtest/gtest.h>

namespace {

// Bitmaps come from the manager and go back to it.
using BitmapPtr = ManagedBitmap;

BitmapPtr MakeBitmap(int width, int height)
{
    return BitmapPtr(BitmapManager::Instance().Create(width, height));
}

TEST(Rgba, BlendFollowsTheWeightedRule)
{
    // The worked example: blue at 128 over opaque red.
    Rgba red(255, 0, 0, 255);
    // The figures fit (C * A) >> 8 for the new colour plus (D * DA * (255 - A)) >> 16 for an old
    // colour D with alpha DA: blue gives 255 * 128 >> 8 = 127, red keeps 255 * 255 * 127 >> 16 =
    // 126, and alpha is 128 + (255 * 127 >> 8) = 254.
    red.Blend(0, 0, 255, 128);
    EXPECT_EQ(red, Rgba(126, 0, 127, 254));

    struct Case {
        Rgba pixel;
        int r, g, b, a;
        Rgba expected;
    };
    Case const cases[] = {
        { Rgba(10, 20, 30, 40), 200, 100, 50, 255, Rgba(200, 100, 50, 255) }, // opaque replaces
        { Rgba(10, 20, 30, 40), 200, 100, 50, 0, Rgba(10, 20, 30, 40) }, // transparent keeps
        { Rgba(10, 20, 30, 40), 200, 100, 50, 256, Rgba(10, 20, 30, 40) }, // low byte 0
        { Rgba(10, 20, 30, 0), 200, 100, 50, 100, Rgba(78, 39, 19, 100) }, // (C * A) >> 8 over transparent
        { Rgba(100, 100, 100, 255), 0, 0, 0, 1, Rgba(98, 98, 98, 254) }, // a step or two at A = 1
    };
    for (auto const& c : cases) {
        Rgba pixel = c.pixel;
        pixel.Blend(c.r, c.g, c.b, c.a);
        EXPECT_EQ(pixel, c.expected) << c.a;
    }
    // The word holds alpha in its top byte, then red, green and blue.
    EXPECT_EQ(Rgba::FromWord(0x80FF0102u), Rgba(0xFF, 0x01, 0x02, 0x80));
    EXPECT_EQ(Rgba(0xFF, 0x01, 0x02, 0x80).ToWord(), 0x80FF0102u);
}

TEST(Rgb, AddMixesByTheLowAlphaByte)
{
    Rgb colour(255, 0, 10);
    // Each channel moves by (difference * 128) >> 8, and the shift rounds down: red falls by 128
    // and green rises by 127, so both end at 127.
    colour.Add(0, 255, 10, 128);
    EXPECT_EQ(colour, Rgb(127, 127, 10)); // -32640 >> 8 is -128
    colour.Add(1, 2, 3, 0x1FF);
    EXPECT_EQ(colour, Rgb(1, 2, 3));
    colour.Add(50, 50, 50, 0x100);
    EXPECT_EQ(colour, Rgb(1, 2, 3));

    Rgba const pixel(9, 8, 7, 255);
    colour = &pixel;
    EXPECT_EQ(colour, Rgb(9, 8, 7));
    Rgb const other(4, 5, 6);
    // With a pointer, += replaces instead of adding: 9, 8, 7 becomes 4, 5, 6.
    colour += &other;
    EXPECT_TRUE(colour == &other);
    EXPECT_FALSE(colour == static_cast<Rgb const*>(nullptr));

    TRGBA text;
    EXPECT_EQ(text, TRGBA(0, 0, 0, 0));
    text.Set(1, 2, 3, 4);
    EXPECT_NE(text, TRGBA(1, 2, 3, 5));
}

TEST(RefCount, WrapsAtSixteenBits)
{
    RefCount count;
    EXPECT_EQ(count._Decrement(), 65535);
    EXPECT_EQ(count._Increment(), 0);
}

TEST(Bitmap, PixelsStayInsideTheBitmap)
{
    auto bitmap = MakeBitmap(4, 3);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetPitch(), 16);
    EXPECT_EQ(bitmap->GetByteSize(), 48);
    Rgba colour(1, 2, 3, 4);
    EXPECT_TRUE(bitmap->PutPixel(3, 2, colour));
    Rgba read;
    EXPECT_TRUE(bitmap->GetPixel(3, 2, read));
    EXPECT_EQ(read, colour);
    Rgba untouched(9, 9, 9, 9);
    for (auto [x, y] : { std::pair { 4, 0 }, { 0, 3 }, { -1, 0 }, { 0, -1 } }) {
        EXPECT_FALSE(bitmap->GetPixel(x, y, untouched));
        EXPECT_FALSE(bitmap->PutPixel(x, y, colour));
    }
    EXPECT_EQ(untouched, Rgba(9, 9, 9, 9));
    EXPECT_TRUE(bitmap->ToBitmapClip()->GetPixel(3, 2, read));
    EXPECT_EQ(read, colour);
}

TEST(Bitmap, FillsClearsAndColours)
{
    auto bitmap = MakeBitmap(4, 4);
    Rgb grey(50, 60, 70);
    bitmap->Clear(grey);
    Rgba pixel;
    bitmap->GetPixel(0, 0, pixel);
    EXPECT_EQ(pixel, Rgba(50, 60, 70, 255));

    // Width and height count from the corner as given: x runs from 2 to 2 + 10 = 12, cut at 4, and
    // y from -5, cut at 0, to -5 + 7 = 2.
    bitmap->FillRect({ 2, -5, 10, 7 }, Rgba(1, 1, 1, 1)); // only x 2..3, y 0..1
    bitmap->FillRect({ 10, 10, 2, 2 }, Rgba(9, 9, 9, 9)); // wholly outside
    int filled = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bitmap->GetPixel(x, y, pixel);
            filled += pixel == Rgba(1, 1, 1, 1);
            EXPECT_EQ(pixel == Rgba(1, 1, 1, 1), x >= 2 && y <= 1) << x << "," << y;
        }
    EXPECT_EQ(filled, 4);

    Rgba translucent(100, 100, 100, 200);
    bitmap->PutPixel(0, 0, translucent);
    // 200 * 128 / 255 is 100 after rounding down; the opacity of 255 below must change nothing.
    bitmap->ApplyOpacity(128);
    bitmap->GetPixel(0, 0, pixel);
    EXPECT_EQ(pixel.a, 100);
    bitmap->ApplyOpacity(255);
    bitmap->GetPixel(0, 0, pixel);
    EXPECT_EQ(pixel.a, 100);

    // Pixels below minAlpha keep their colour; others saturate.
    bitmap->Colorize(300, -300, 0, 101);
    bitmap->GetPixel(0, 0, pixel);
    EXPECT_EQ(pixel, Rgba(100, 100, 100, 100));
    // This pixel began at alpha 255 and the opacity of 128 left it at 128, which is not below 101,
    // so 50 + 300 stops at 255, 60 - 300 stops at 0, and 70 stays.
    bitmap->GetPixel(0, 3, pixel);
    EXPECT_EQ(pixel, Rgba(255, 0, 70, 128));

    bitmap->ApplyOpacity(0);
    bitmap->GetPixel(3, 3, pixel);
    EXPECT_EQ(pixel.a, 0);
    bitmap->Clear();
    bitmap->GetPixel(1, 1, pixel);
    EXPECT_EQ(pixel, Rgba());
}

TEST(Bitmap, ReallocKeepsSizeAndClipInStep)
{
    ox::log::CaptureSink sink;
    auto bitmap = MakeBitmap(2, 2);
    // A side of 0 is a valid size without pixels, whereas a negative side is refused and leaves
    // the size as it was.
    EXPECT_TRUE(bitmap->Realloc(0, 10));
    EXPECT_EQ(bitmap->GetImage(), nullptr);
    EXPECT_EQ(bitmap->GetByteSize(), 0);
    EXPECT_EQ(bitmap->ToBitmapClip()->GetWidth(), 0);
    EXPECT_EQ(bitmap->ToBitmapClip()->GetHeight(), 10);
    EXPECT_FALSE(bitmap->Realloc(-1, 5));
    EXPECT_EQ(bitmap->GetHeight(), 10);

    // A byte size beyond 32 signed bits would leave an undersized buffer.
    EXPECT_FALSE(bitmap->Realloc(65536, 8192));
    // At 4 bytes a pixel this is 2^31 bytes, one more than a signed 32-bit integer can hold.
    EXPECT_TRUE(sink.Contains("render.bitmap: Bitmap::Realloc: Size too large: 65536 x 8192"));
    EXPECT_EQ(BitmapManager::Instance().Create(65536, 8192), nullptr);
    EXPECT_EQ(BitmapManager::Instance().Create(-1, 1), nullptr);

    EXPECT_TRUE(bitmap->Realloc(3, 2));
    EXPECT_EQ(bitmap->GetByteSize(), 24);
    EXPECT_EQ(bitmap->ToBitmapClip()->GetRect(), (render::Rectangle<int>(0, 0, 3, 2)));
    EXPECT_EQ(Bitmap::GetColorDepth(), 32);
}

TEST(BitmapManager, CopiesAndClips)
{
    auto& manager = BitmapManager::Instance();
    auto source = MakeBitmap(100, 50);
    source->SetFilename("cards.png");
    Rgba marker(7, 7, 7, 7);
    source->PutPixel(12, 13, marker);

    BitmapPtr copy(manager.Create(static_cast<Bitmap const*>(source.get())));
    Rgba pixel;
    copy->GetPixel(12, 13, pixel);
    EXPECT_EQ(pixel, marker);
    EXPECT_EQ(copy->GetFilename(), "");

    struct Case {
        render::Rectangle<int> asked;
        render::Rectangle<int> expected;
    };
    // A size of -1 asks for all up to the edge, 100 - 10 = 90 by 50 - 10 = 40, and an oversized
    // width is cut the same way. An origin outside the bitmap gives an empty rectangle, but still
    // a clip.
    Case const cases[] = {
        { { 10, 10, -1, -1 }, { 10, 10, 90, 40 } },
        { { 10, 10, 500, 5 }, { 10, 10, 90, 5 } },
        { { 100, 0, 5, 5 }, { 0, 0, 0, 0 } },
        { { 0, -1, 5, 5 }, { 0, 0, 0, 0 } },
        { { 99, 49, 1, 1 }, { 99, 49, 1, 1 } },
    };
    for (auto const& c : cases) {
        BitmapClip* clip = manager.CreateClip(source.get(), c.asked);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetRect(), c.expected) << c.asked.x << "," << c.asked.y;
        EXPECT_EQ(clip->GetSource(), source.get());
        EXPECT_TRUE(manager.DestroyClip(clip));
        EXPECT_EQ(clip, nullptr);
    }

    BitmapClip* clip = manager.CreateClip(source.get(), { 10, 10, 5, 5 });
    BitmapPtr cut(manager.Create(clip));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->GetWidth(), 5);
    // The marker at (12, 13) in the source lies at (12 - 10, 13 - 10) = (2, 3) in the cut.
    cut->GetPixel(2, 3, pixel);
    EXPECT_EQ(pixel, marker);
    manager.DestroyClip(clip);

    // Destroying sets the caller's pointer to null through a reference, so these calls need named
    // variables.
    Bitmap* none = nullptr;
    BitmapClip* noClip = nullptr;
    EXPECT_FALSE(manager.Destroy(none));
    EXPECT_FALSE(manager.DestroyClip(noClip));
    EXPECT_EQ(manager.CreateClip(static_cast<Bitmap const*>(nullptr)), nullptr);
    EXPECT_EQ(manager.Create(static_cast<BitmapClip const*>(nullptr)), nullptr);
}

} // namespace
