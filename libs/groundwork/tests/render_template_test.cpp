/*
 * Builds small BMP files whose pixels encode their own position and picture, then checks what the
 * template code makes of them: nine-part definitions, their layout, the bitmaps composed from them
 * and the clips that share those bitmaps. Because a composed pixel tells its source column, row
 * and picture, the expected result can be computed for every size instead of being stored. A
 * second fixture steps render::Animation through its frames on a fake clock, with no pictures at
 * all.
 */
#include "groundwork/log/capturesink.h"
#include "groundwork/render/animation.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/compositebitmapclip.h"
#include "groundwork/render/templatemanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using Template = TemplateManager::Template;

// A 24-bit BMP written by hand: every pixel (x, y) gets red = x, green = y,
// blue = `tag`, so a drawn pixel tells where in which picture it came from.
std::string MakeBmp(int width, int height, uint8_t tag)
{
    // BMP rows are padded to a multiple of four bytes: a width of 6 takes 18 bytes and is stored
    // as 20.
    int const row = (width * 3 + 3) & ~3;
    // BMP numbers are little-endian, so the lowest byte goes first whatever the host's byte order.
    auto le32 = [](uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
    // The pixel data starts at 54, after the 14 byte file header and the 40 byte info header.
    std::string bmp = "BM" + le32(uint32_t(54 + row * height)) + le32(0) + le32(54);
    bmp += le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + std::string { 1, 0, 24, 0 } + le32(0)
        + le32(uint32_t(row * height)) + le32(2835) + le32(2835) + le32(0) + le32(0);
    // A positive height in the header means the bottom row is stored first, hence the loop from
    // the last y down. Within a pixel the order is blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        std::string line;
        for (int x = 0; x < width; ++x)
            line += std::string { char(tag), char(y), char(x) };
        line.resize(size_t(row), '\0');
        bmp += line;
    }
    return bmp;
}

class Templates : public TempFolder {
protected:
    void SetUp() override
    {
        // The base has to set up its folder before the pictures can be put into it.
        TempFolder::SetUp();
        // Corners 10 x 10, edges 10 wide or high, a 4 x 4 centre, each its own picture.
        for (auto const& [name, w, h, tag] : std::initializer_list<std::tuple<char const*, int, int, int>> {
                 { "tl.bmp", 10, 10, 1 }, { "t.bmp", 6, 10, 2 }, { "tr.bmp", 10, 10, 3 }, { "l.bmp", 10, 6, 4 },
                 { "c.bmp", 4, 4, 5 }, { "r.bmp", 10, 6, 6 }, { "bl.bmp", 10, 10, 7 }, { "b.bmp", 6, 10, 8 },
                 { "br.bmp", 10, 10, 9 }, { "wide.bmp", 20, 10, 10 } })
            Put(At(std::string("install/") + name), MakeBmp(w, h, uint8_t(tag)));
    }

    // Expects the pictures of SetUp on disk, since the -1 sizes are resolved from them. The file
    // names run row by row from the top left, in the order of the part indices; another order
    // would put the pictures in the wrong places.
    static Template NinePart(std::string const& name)
    {
        Template t;
        t.name = name;
        char const* files[] = { "tl.bmp", "t.bmp", "tr.bmp", "l.bmp", "c.bmp", "r.bmp", "bl.bmp", "b.bmp", "br.bmp" };
        for (int i = 0; i < TemplateManager::PartCount; ++i)
            EXPECT_TRUE(t.SetPart(i, files[i], 0, 0, -1, -1));
        return t;
    }

    // Both managers are reached through Instance() and not owned by the fixture, so each test
    // registers its templates under names that no other test here uses.
    TemplateManager& templates = TemplateManager::Instance();
    BitmapManager& bitmaps = BitmapManager::Instance();
};

TEST_F(Templates, AddingKeepsTheFirstDefinitionOfAName)
{
    Template const frame = NinePart("Frame");
    ox::log::CaptureSink sink;
    EXPECT_TRUE(templates.AddTemplate(frame));
    // Adding an equal definition again counts as success and only leaves a line in the log, where
    // the name appears in lower case.
    EXPECT_TRUE(templates.AddTemplate(frame));
    EXPECT_TRUE(sink.Contains("render.templatemanager: TemplateManager::AddTemplate: Template \"frame\" already present."));
    Template other = frame;
    // The name differs only in case and so hits the stored template; the shifted centre is what
    // makes this a conflict.
    other.name = "FRAME";
    other.parts[TemplateManager::Center].x = 1;
    EXPECT_FALSE(templates.AddTemplate(other));
    EXPECT_TRUE(sink.Contains("Template \"frame\" already exists, but with another definition."));
    Template out;
    ASSERT_TRUE(templates.GetTemplate("fRaMe", out));
    EXPECT_EQ(out, frame);
    EXPECT_FALSE(templates.GetTemplate("nothing", out));

    // -1 sizes resolve to the rest of the picture.
    Template t;
    // The picture is 20 wide and the part starts at column 4, which leaves 20 - 4 = 16.
    ASSERT_TRUE(t.SetPart(TemplateManager::Center, "wide.bmp", 4, 0, -1, -1));
    EXPECT_EQ(t.parts[TemplateManager::Center].width, 16);
    EXPECT_EQ(t.parts[TemplateManager::Center].height, 10);
    EXPECT_FALSE(t.SetPart(TemplateManager::Center, "missing.bmp", 0, 0, -1, 5));
    // Part indices run from 0 to 8, so 9 is the first one outside.
    EXPECT_FALSE(t.SetPart(9, "wide.bmp", 0, 0, 1, 1));
}

TEST_F(Templates, LayoutShrinksCornersToSmallTargets)
{
    Template const frame = NinePart("Small");
    render::Rectangle<int> targets[TemplateManager::PartCount];
    // Two corners of 10 do not fit into 15, so the left one gets 15 / 2 = 7 and the right one the
    // remaining 8. Nothing is left between them for the edges.
    TemplateManager::Layout(frame, 15, 15, targets);
    EXPECT_EQ(targets[TemplateManager::TopLeft], render::Rectangle<int>(0, 0, 7, 7));
    EXPECT_EQ(targets[TemplateManager::TopRight], render::Rectangle<int>(7, 0, 8, 7));
    EXPECT_EQ(targets[TemplateManager::Top].width, 0);
    EXPECT_EQ(targets[TemplateManager::BottomRight], render::Rectangle<int>(7, 7, 8, 8));

    ASSERT_TRUE(templates.AddTemplate(frame));
    EXPECT_EQ(templates.CreateCompositeBitmap("small", 0, 5), nullptr);
    EXPECT_EQ(templates.CreateCompositeBitmap("unknown", 5, 5), nullptr);
    // A cut corner keeps its outer side: the right corner shows its right columns.
    Bitmap* small = templates.CreateCompositeBitmap("small", 15, 15);
    ASSERT_NE(small, nullptr);
    Rgba pixel;
    // The right corner starts at 7 and shows columns 2 to 9 of its picture, so target column 14 is
    // source column 14 - 7 + 2 = 9; the rows work the same way.
    ASSERT_TRUE(small->GetPixel(14, 14, pixel));
    EXPECT_EQ(pixel, Rgba(9, 9, 9, 255)); // br.bmp's own (9, 9)
    ASSERT_TRUE(small->GetPixel(7, 0, pixel));
    EXPECT_EQ(pixel, Rgba(2, 0, 3, 255)); // tr.bmp from its column 2, top row kept
    bitmaps.Destroy(small);
}

TEST_F(Templates, NinePartsComposeAtAnySize)
{
    ASSERT_TRUE(templates.AddTemplate(NinePart("Panel")));
    // Between the corners 13 x 7 pixels remain, a multiple of neither the 6 pixel edges nor the 4
    // pixel centre, so the last repeat is cut in both directions.
    int const W = 33;
    int const H = 27;
    Bitmap* panel = templates.CreateCompositeBitmap("PANEL", W, H);
    ASSERT_NE(panel, nullptr);
    // Each pixel is the picture's own pixel: corners copied, edges and
    // centre repeated from their top-left.
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            int const column = x < 10 ? 0 : x >= W - 10 ? 2 : 1;
            int const row = y < 10 ? 0 : y >= H - 10 ? 2 : 1;
            int const tags[3][3] = { { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } };
            // Only the middle column and row repeat. The top and bottom edges are 6 wide, the side
            // edges 6 high, and the centre is 4 both ways.
            int const partWidth = column == 1 ? (row == 1 ? 4 : 6) : 10;
            int const partHeight = row == 1 ? (column == 1 ? 4 : 6) : 10;
            // For example, x = 20 on the top edge lies 10 pixels into it and shows column 10 % 6 =
            // 4 of t.bmp.
            int const localX = column == 0 ? x : column == 2 ? x - (W - 10) : (x - 10) % partWidth;
            int const localY = row == 0 ? y : row == 2 ? y - (H - 10) : (y - 10) % partHeight;
            Rgba pixel;
            ASSERT_TRUE(panel->GetPixel(x, y, pixel));
            ASSERT_EQ(pixel, Rgba(uint8_t(localX), uint8_t(localY), uint8_t(tags[row][column]), 255)) << x << "," << y;
        }
    }
    bitmaps.Destroy(panel);

    // Only a centre: the whole target is tiled.
    Template centre;
    centre.name = "centre";
    ASSERT_TRUE(centre.SetPart(TemplateManager::Center, "c.bmp", 0, 0, -1, -1));
    ASSERT_TRUE(templates.AddTemplate(centre));
    Bitmap* tiled = templates.CreateCompositeBitmap("centre", 9, 7);
    ASSERT_NE(tiled, nullptr);
    // With 9 x 7 pixels the third tile across shows one column and the second tile down three
    // rows.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            Rgba pixel;
            tiled->GetPixel(x, y, pixel);
            ASSERT_EQ(pixel, Rgba(uint8_t(x % 4), uint8_t(y % 4), 5, 255)) << x << "," << y;
        }
    bitmaps.Destroy(tiled);

    // A part whose picture is gone fails the whole composition.
    Template broken = NinePart("broken");
    // Written straight into the part, because SetPart would refuse a missing picture. AddTemplate
    // takes it, so the failure only shows when composing.
    broken.parts[TemplateManager::Bottom].bitmap = "gone.bmp";
    ASSERT_TRUE(templates.AddTemplate(broken));
    EXPECT_EQ(templates.CreateCompositeBitmap("broken", 30, 30), nullptr);
}

TEST_F(Templates, CompositeClipsShareTheirBitmaps)
{
    Template const frame = NinePart("Shared");
    ASSERT_TRUE(templates.AddTemplate(frame));
    BitmapClip* a = new CompositeBitmapClip(frame);
    BitmapClip* b = new CompositeBitmapClip(frame);
    EXPECT_EQ(a->GetSource(), nullptr);
    EXPECT_EQ(a->GetRect(), render::Rectangle<int>());
    ASSERT_TRUE(a->Resize(40, 30));
    ASSERT_TRUE(b->Resize(40, 30));
    // Same template and same size give the same bitmap, not merely an equal one.
    EXPECT_EQ(a->GetSource(), b->GetSource());
    EXPECT_EQ(a->GetRect(), render::Rectangle<int>(0, 0, 40, 30));
    // A refused size must leave the clip on the bitmap it already had.
    EXPECT_FALSE(a->Resize(0, 30));
    EXPECT_EQ(a->GetRect().width, 40); // unchanged

    // A clone is a fresh composite of the same template, empty until resized.
    BitmapClip* clone = bitmaps.CloneClip(*a);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSource(), nullptr);
    EXPECT_EQ(static_cast<CompositeBitmapClip*>(clone)->GetName(), "Shared");
    ASSERT_TRUE(clone->Resize(40, 30));
    EXPECT_EQ(clone->GetSource(), a->GetSource());

    // Kept for its address only: after the last DestroyClip the bitmap is gone, and the final
    // check merely asks whether the manager still knows the pointer.
    Bitmap const* shared = a->GetSource();
    EXPECT_TRUE(bitmaps.DestroyClip(a));
    EXPECT_TRUE(bitmaps.DestroyClip(clone));
    EXPECT_EQ(b->GetSource(), shared); // still held by b
    EXPECT_TRUE(bitmaps.DestroyClip(b)); // the last holder frees it (ASan sees a double free otherwise)
    EXPECT_FALSE(templates.ReleaseSharedComposite("shared", shared));
}

class Animations : public ::testing::Test {
protected:
    HostGlobals host;
    FakeClock clock;
    Tick frameTick { true };

    // One frame of the frame loop, `ms` later.
    void Frame(uint32_t ms)
    {
        // The frame tick is updated between the clock and the timers so that they work with the
        // new time.
        clock.Advance(ms);
        frameTick.Update();
        xUpdateObjTimers();
    }
};

TEST_F(Animations, FramesAdvanceAfterTheirDelayOnTheShortestInterval)
{
    // The addresses are made up and only compared. This works as long as Animation hands its clips
    // on without looking into them.
    BitmapClip const* clips[3] = { reinterpret_cast<BitmapClip const*>(0x10), reinterpret_cast<BitmapClip const*>(0x20),
        reinterpret_cast<BitmapClip const*>(0x30) };
    render::Animation animation;
    EXPECT_TRUE(animation.Create({ { clips[0], 100 }, { clips[1], 40 }, { clips[2], 250 } }, 64, 32));
    EXPECT_EQ(animation.GetInterval(), 40u);
    EXPECT_EQ(animation.GetBounds(), render::Rectangle<int>(0, 0, 64, 32));

    animation.Play(false);
    // A call without any time passing gives the timer its starting point; the delays below count
    // from here.
    Frame(0);
    Frame(40);
    Frame(40);
    EXPECT_EQ(animation.GetCurrentFrame(), 0u); // 80 ms is not past 100 ms
    Frame(40);
    EXPECT_EQ(animation.GetCurrentFrame(), 1u); // 120 ms is
    // However long a stall, one frame per timer call.
    Frame(41);
    EXPECT_EQ(animation.GetCurrentFrame(), 2u);
    // 400 ms is well past the last frame's 250, so a looping animation would have wrapped by now.
    for (int i = 0; i < 10; ++i)
        Frame(40);
    // Not looping: it stays on the last frame.
    EXPECT_EQ(animation.GetCurrentFrame(), 2u);
    EXPECT_EQ(animation.GetCurrentImage(), clips[2]);

    animation.Stop();
    EXPECT_EQ(animation.GetCurrentImage(), clips[0]);

    // Looping comes back to the first frame.
    animation.Create({ { clips[0], 10 }, { clips[1], 10 } }, 1, 1);
    animation.Play(true);
    Frame(0);
    // Each 11 ms step passes one 10 ms delay: frame 0 to 1, then 1 back to 0.
    Frame(11);
    Frame(11);
    EXPECT_EQ(animation.GetCurrentFrame(), 0u);

    render::Animation empty;
    empty.Create({}, 1, 1);
    // Playing an empty list must not reach for a first frame; there is no image and no interval.
    empty.Play(true);
    EXPECT_EQ(empty.GetCurrentImage(), nullptr);
    EXPECT_EQ(empty.GetInterval(), 0u);
}

} // namespace
