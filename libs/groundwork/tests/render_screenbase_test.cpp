/*
 * Checks a software rasteriser that draws a textured four-cornered polygon into a bitmap, and the
 * clipping helper for block copies. The fixture gives it a 2 x 2 texture whose texels all differ,
 * so a pixel's colour tells which texture coordinate was used. A test sets the polygon with Quad
 * in doubled coordinates, draws it, and then reads the target and the reported bounds. The screen
 * object keeps its polygon, mode and last drawn region between calls, so the order of calls within
 * a test matters.
 */
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/clipblit.h"
#include "groundwork/render/render.h"
#include "groundwork/render/screenbase.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using BitmapPtr = ManagedBitmap;

// The low alpha values differ from the 255 that plain mode writes, so an alpha copied from the
// texture would be noticed.
Rgba const kTexels[4] = { Rgba(255, 0, 0, 10), Rgba(0, 255, 0, 20), Rgba(0, 0, 255, 30), Rgba(9, 9, 9, 40) };

class Rasteriser : public testing::Test {
protected:
    void SetUp() override
    {
        texture.reset(BitmapManager::Instance().Create(2, 2));
        for (int i = 0; i < 4; ++i) {
            Rgba texel = kTexels[i];
            texture->PutPixel(i % 2, i / 2, texel);
        }
        target.reset(BitmapManager::Instance().Create(120, 60));
        screen.SetTexture(texture.get());
        // Texture coordinates are 16.16 fixed point, so 2 << 16 is 2.0, the full texture size. The
        // corners come in the same order as in Quad.
        screen.SetTextureCoords(0, 0, 2 << 16, 0, 2 << 16, 2 << 16, 0, 2 << 16);
    }

    // A rectangle in doubled coordinates, clockwise from the top left.
    void Quad(int x0, int y0, int x1, int y1)
    {
        screen.SetPolygon(x0, y0, 0.f, x1, y0, 0.f, x1, y1, 0.f, x0, y1, 0.f);
    }
    Rgba At(int x, int y) const
    {
        Rgba pixel;
        EXPECT_TRUE(target->GetPixel(x, y, pixel)) << x << "," << y;
        return pixel;
    }
    static Rgba Opaque(Rgba texel) { return Rgba(texel.r, texel.g, texel.b, 255); }
    // Counts pixels with a non-zero alpha, which works as long as the target starts out clear.
    int Drawn() const
    {
        int n = 0;
        for (int y = 0; y < target->GetHeight(); ++y)
            for (int x = 0; x < target->GetWidth(); ++x)
                n += At(x, y).a != 0;
        return n;
    }

    BitmapPtr texture;
    BitmapPtr target;
    CScreenBase screen;
};

TEST_F(Rasteriser, PlainModeHalvesAndTexturesTheQuad)
{
    Quad(0, 0, 200, 100);
    CRect bounds;
    CRect* out = &bounds;
    EXPECT_EQ(screen.DrawPolygonBitmap(target.get(), out), 1);
    // Halving gives 100 x 50, and the far column and row are drawn too.
    EXPECT_EQ(Drawn(), 101 * 51); // pixels 0..100 by 0..50
    EXPECT_EQ(bounds.right, 100);
    EXPECT_EQ(bounds.bottom, 50);
    EXPECT_EQ(At(10, 10), Opaque(kTexels[0]));
    // Column 90 of 100 maps to 1.8 of the 2 texels, which is texel 1.
    EXPECT_EQ(At(90, 10), Opaque(kTexels[1]));
    EXPECT_EQ(At(10, 40), Opaque(kTexels[2]));
    // The far corner maps to 2.0, one past the last texel, and has to be held at the last one.
    EXPECT_EQ(At(100, 50), Opaque(kTexels[3]));
    EXPECT_EQ(screen.GetLastDrawnRegion()->right, 100);

    // Cut to the target: a quad reaching past it fills exactly the target.
    target->Clear();
    Quad(-50, -50, 400, 400);
    EXPECT_EQ(screen.DrawPolygonBitmap(target.get(), out), 1);
    EXPECT_EQ(Drawn(), 120 * 60);
}

TEST_F(Rasteriser, TextureCoordinatesAreClampedToTheTexture)
{
    Quad(0, 0, 40, 40);
    // The corners lie far outside the 0 to 2 range of the texture; without clamping, the lookups
    // would leave its memory.
    screen.SetTextureCoords(-(50 << 16), -(50 << 16), 50 << 16, 0, 90 << 16, 90 << 16, 0, 70 << 16);
    CRect* none = nullptr;
    EXPECT_EQ(screen.DrawPolygonBitmap(target.get(), none), 1);
    EXPECT_EQ(At(0, 0), Opaque(kTexels[0]));
    EXPECT_EQ(At(20, 20), Opaque(kTexels[3]));
}

TEST_F(Rasteriser, SpansStartAtTheClipWithAdvancedCoordinates)
{
    Quad(0, 0, 200, 100);
    CRect clip(60, 0, 120, 60);
    CRect drawn;
    CRect* none = nullptr;
    auto* pixels = reinterpret_cast<unsigned char*>(target->GetImage());
    // The target is passed as raw memory: 480 bytes per row are 120 pixels of 4 bytes, and there
    // are 60 rows.
    EXPECT_EQ(screen.DrawPolygonSoftware(pixels, &clip, 480, 60, 4, &drawn, none), 1);
    EXPECT_EQ(At(59, 10).a, 0);
    // Column 60 maps to 1.2, texel 1. A span that began at the clip with the coordinates of its
    // left end would show texel 0.
    EXPECT_EQ(At(60, 10), Opaque(kTexels[1]));
    EXPECT_EQ(drawn.left, 60);
    EXPECT_EQ(Drawn(), 41 * 51);
}

TEST_F(Rasteriser, BoundsCountTheClipsRightAndBottomAsInside)
{
    struct Case {
        CRect doubled;
        CRect expected;
    };
    Case const cases[] = {
        { { 20, 20, 60, 60 }, { 10, 10, 21, 21 } },
        { { 40, 10, 60, 30 }, { 20, 5, 21, 15 } },
        { { 42, 10, 60, 30 }, { 0, 0, 0, 0 } },
        { { 10, 10, 10, 60 }, { 0, 0, 0, 0 } }, // zero width draws nothing
    };
    auto* pixels = reinterpret_cast<unsigned char*>(target->GetImage());
    for (auto const& c : cases) {
        Quad(c.doubled.left, c.doubled.top, c.doubled.right, c.doubled.bottom);
        CRect clip(0, 0, 20, 20);
        // Starts with values no case expects, so a rectangle that was left unwritten fails the
        // comparison.
        CRect drawn(7, 7, 7, 7);
        CRect* none = nullptr;
        // Copied by value, so that the old contents are still there to compare with after the
        // draw.
        CRect const before = *screen.GetLastDrawnRegion();
        EXPECT_EQ(screen.DrawPolygonSoftware(pixels, &clip, 480, 60, 4, &drawn, none), 1);
        EXPECT_EQ(drawn.IsEqual(&c.expected), 1) << drawn.left << "," << drawn.top << "," << drawn.right << "," << drawn.bottom;
        if (c.expected.IsNull()) {
            EXPECT_EQ(screen.GetLastDrawnRegion()->IsEqual(&before), 1);
        }
    }
    // The first case alone paints, columns and rows 10 to 19. The second starts at column 20, so
    // it reports bounds without painting a pixel.
    EXPECT_EQ(Drawn(), 10 * 10); // spans stop before column and row 20

    // Rows beyond the list draw nothing.
    Quad(0, 5000, 100, 5100);
    CRect* none = nullptr;
    EXPECT_EQ(screen.DrawPolygonBitmap(target.get(), none), 0);
}

TEST_F(Rasteriser, PointTestsHalveThePolygonAgain)
{
    auto& render = Render::Instance();
    ASSERT_TRUE(render.CreateBackBuffer(800, 600));
    Quad(0, 0, 200, 100);
    // Each point test halves the stored polygon first: 100 x 50 here, 50 x 25 for the second call
    // and 25 x 12 for the third. Adding or moving a call therefore changes the results after it.
    EXPECT_EQ(screen.IsPointInsidePolygon(80, 40), 1);
    EXPECT_EQ(screen.IsPointInsidePolygon(80, 40), 0); // now 50 x 25
    EXPECT_EQ(screen.IsPointInsidePolygon(20, 10), 1);
    render.Exit();

    // The returned rectangle belongs to the caller, and asking for it does not halve the polygon
    // again.
    std::unique_ptr<CRect> box(screen.GetPolygonBoundingBox());
    EXPECT_EQ(box->right, 25); // a third halving: 25 x 12
    EXPECT_EQ(box->bottom, 12);
    std::unique_ptr<CRect> card(screen.GetCardPolygonBox());
    EXPECT_EQ(card->left, 50);
    EXPECT_EQ(card->top, 50);
    EXPECT_EQ(card->right, 25);
}

TEST_F(Rasteriser, FilterModeSmoothsTheEdgesAndStaysInside)
{
    Rgba white(255, 255, 255, 255);
    // With a white texture, mixing neighbouring texels changes nothing, so a darker pixel can come
    // only from partial coverage over the black target.
    texture->FillRect({ 0, 0, 2, 2 }, white);
    target->FillRect({ 0, 0, 120, 60 }, Rgba(0, 0, 0, 255));
    screen.SetPolygonMode(0, 1);
    Quad(1, 0, 21, 20); // column 0 half covered, columns 1..10 whole
    CRect* none = nullptr;
    EXPECT_EQ(screen.DrawPolygonBitmap(target.get(), none), 1);
    EXPECT_EQ(At(5, 5), white);
    EXPECT_EQ(At(10, 5), white);
    Rgba const edge = At(0, 5);
    EXPECT_GT(edge.r, 0);
    EXPECT_LT(edge.r, 255);
    EXPECT_EQ(At(11, 5), Rgba(0, 0, 0, 255));

    // Reaching past the right and bottom edges writes inside the target only.
    Quad(100, 80, 400, 300);
    // The quad covers columns 50 to 200 and rows 40 to 150 after halving, so its start and the
    // target's last pixel are checked.
    EXPECT_EQ(screen.DrawPolygonBitmap(target.get(), none), 1);
    EXPECT_EQ(At(119, 59), white);
    EXPECT_EQ(At(49, 39), Rgba(0, 0, 0, 255));
}

// A polygon without height or width (a card seen edge-on) draws nothing in
// either mode, even after a polygon that left its rows in the span list.
TEST_F(Rasteriser, APolygonWithoutAreaDrawsNothing)
{
    texture->FillRect({ 0, 0, 2, 2 }, Rgba(255, 255, 255, 255));
    auto* pixels = reinterpret_cast<unsigned char*>(target->GetImage());
    for (int mode : { 0, 1 }) {
        screen.SetPolygonMode(0, mode);
        // In turn no height, no width, and a single point.
        for (CRect const& doubled : { CRect(20, 30, 60, 30), CRect(40, 10, 40, 90), CRect(40, 30, 40, 30) }) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ": " << doubled.left << "," << doubled.top << ","
                                            << doubled.right << "," << doubled.bottom);
            target->FillRect({ 0, 0, 120, 60 }, Rgba(0, 0, 0, 0));
            Quad(10, 10, 90, 90); // leaves rows 5..45 in the span list
            CRect clip(0, 0, 120, 60);
            CRect drawn;
            CRect* none = nullptr;
            ASSERT_EQ(screen.DrawPolygonSoftware(pixels, &clip, 480, 60, 4, &drawn, none), 1);
            // Wipes the first polygon, so that whatever is counted below comes from the flat one.
            target->FillRect({ 0, 0, 120, 60 }, Rgba(0, 0, 0, 0));
            Quad(doubled.left, doubled.top, doubled.right, doubled.bottom);
            // A non-empty rectangle shows that the flat polygon resets the bounds and does not
            // merely leave them alone.
            drawn.Set(7, 7, 8, 8);
            EXPECT_EQ(screen.DrawPolygonSoftware(pixels, &clip, 480, 60, 4, &drawn, none), 1);
            EXPECT_EQ(Drawn(), 0);
            EXPECT_TRUE(drawn.IsNull());
        }
    }
}

TEST(ClipBlit, MovesTheSourceWithACutOnTheLeft)
{
    // Position, size and source position are changed in place. Cutting 5 columns on the left
    // leaves 15 and moves the source start to 5, so the remaining pixels keep their places.
    int32_t x = -5, y = 0, width = 20, height = 5, sx = 0, sy = 0;
    CRect const target(0, 0, 1000, 1000);
    CRect const source(0, 0, 1000, 1000);
    EXPECT_EQ(xClipBlit(x, y, width, height, target, sx, sy, source), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(sx, 5);

    int32_t zx = 0, zy = 0, zw = 0, zh = 5, zsx = 0, zsy = 0;
    // A width of 0 leaves nothing to copy, which the result 0 tells the caller.
    EXPECT_EQ(xClipBlit(zx, zy, zw, zh, target, zsx, zsy, source), 0);
}

} // namespace
