/*
 * Plays CSprite animations on a fake clock and reads back which frame reached the canvas. Sheet
 * paints each frame in its own shade of red, so the red of the canvas pixel at (0, 0) names the
 * frame, and the fixture's Shown turns a run of ticks into a list of frame numbers. On that basis
 * the tests check how Create finds its frames, how the play modes end or repeat, and how the
 * canvas enters and leaves the dialogs that list it.
 */
#include "groundwork/core/tick.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/sprite.h"
#include "groundwork/testing/hostglobals.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A sheet of `count` frames of 60 x 10 in one row, frame i filled with red i.
ManagedBitmap Sheet(int count)
{
    ManagedBitmap sheet(BitmapManager::Instance().Create(60 * count, 10));
    // The fill is i + 1, which leaves red 0 for a canvas without a frame; Shown takes the 1 off
    // again, so such a canvas reads as -1.
    for (int i = 0; i < count; ++i)
        sheet->FillRect({ i * 60, 0, 60, 10 }, Rgba(uint8_t(i + 1), 0, 0, 255));
    return sheet;
}

class SpriteTest : public ::testing::Test {
protected:
    // The frames shown by `ticks` ticks of the 100 ms delay (-1: none yet).
    std::vector<int> Shown(CSprite& sprite, int ticks)
    {
        std::vector<int> shown;
        xUpdateObjTimers(); // a new timer counts from here
        for (int i = 0; i < ticks; ++i) {
            // The clock has to move before the tick is updated, and both before the timers run, or
            // the step would be seen one round late.
            m_clock.Advance(100);
            m_frame.Update();
            xUpdateObjTimers();
            Rgba pixel;
            sprite.GetCanvas().GetBitmap()->GetPixel(0, 0, pixel);
            shown.push_back(int(pixel.r) - 1);
        }
        return shown;
    }

    HostGlobals m_host;
    FakeClock m_clock;
    Tick m_frame { true };
};

} // namespace

TEST_F(SpriteTest, FramesFromAStripOrAList)
{
    auto sheet = Sheet(5);
    CSprite strip;
    EXPECT_EQ(strip.Create(nullptr, nullptr, nullptr, 60, 10, 0, 0, 1, 100, 0), 0);
    // Height 0 is deliberate here: without a list the 300 pixel wide sheet is cut into 300 / 60 =
    // 5 frames.
    ASSERT_EQ(strip.Create(nullptr, sheet.get(), nullptr, 60, 0, 5, 6, 1, 100, 0), 1);
    std::vector<int32_t> xs;
    for (TPoint const& p : strip.GetFrames())
        xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<int32_t> { 0, 60, 120, 180, 240 }));
    EXPECT_EQ(strip.GetHeight(), 10) << "a height below 1 takes the sheet's";
    EXPECT_EQ(strip.CheckBaseFlag(128), 1);
    EXPECT_EQ(strip.GetCanvas().GetX(), 5);

    // The pair (-1, -1) ends the list, so the entry behind it is not taken. The two frames left
    // are sheet columns 0 and 120, that is frames 0 and 2.
    TPoint const list[] = { { 0, 0 }, { 120, 0 }, { -1, -1 }, { 60, 0 } };
    CSprite listed;
    ASSERT_EQ(listed.Create(nullptr, sheet.get(), list, 60, 10, 0, 0, 1, 100, 0), 1);
    ASSERT_EQ(listed.GetFrames().size(), 2u);
    EXPECT_EQ(Shown(listed, 3), (std::vector<int> { 0, 2, 0 }));

    // Out-of-range settings are ignored.
    listed.SetAnimationStatus(3);
    EXPECT_EQ(listed.GetAnimationStatus(), 1);
    // Two frames allow only the indices 0 and 1. The index is 1 although frame 0 was shown last,
    // as it already points at the frame for the next tick.
    listed.SetCurrentFrame(2);
    EXPECT_EQ(listed.GetCurrentFrame(), 1);
}

TEST_F(SpriteTest, PlayModes)
{
    struct Case {
        int32_t mode;
        int frames;
        std::vector<int> shown;
        int32_t status;
    };
    Case const cases[] = {
        { 1, 3, { 0, 1, 2, 0, 1, 2, 0 }, 1 },
        { 2, 3, { 0, 1, 2, 2, 2, 2, 2 }, 0 },
        { 4, 3, { 0, 1, 2, 0, 0, 0, 0 }, 0 },
        { 8, 3, { 0, 1, 2, 1, 0, 1, 2 }, 2 },
        { 16, 3, { 0, 1, 2, 1, 0, 0, 0 }, 0 },
        { 8, 1, { 0, 0, 0, 0 }, 2 },
        { 16, 1, { 0, 0, 0, 0 }, 0 },
        { 32, 3, { 0, 0, 0 }, 1 },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " on " << c.frames);
        auto sheet = Sheet(c.frames);
        CSprite sprite;
        ASSERT_EQ(sprite.Create(nullptr, sheet.get(), nullptr, 60, 10, 0, 0, c.mode, 100, 0), 1);
        EXPECT_EQ(Shown(sprite, int(c.shown.size())), c.shown);
        // The index must stay inside the list even with a single frame, where turning round has no
        // neighbour to step to.
        EXPECT_GE(sprite.GetCurrentFrame(), 0);
        EXPECT_LT(sprite.GetCurrentFrame(), c.frames);
        if (c.mode != 8 || c.frames != 1) {
            EXPECT_EQ(sprite.GetAnimationStatus(), c.status);
        }
    }

    // A new delay restarts the timer: the old interval no longer steps it.
    auto sheet = Sheet(3);
    CSprite sprite;
    ASSERT_EQ(sprite.Create(nullptr, sheet.get(), nullptr, 60, 10, 0, 0, 1, 100, 0), 1);
    sprite.SetFrameDelay(250);
    // Two ticks make 200 ms, short of 250, so nothing is drawn yet; the third makes 300 ms and
    // brings the first frame.
    EXPECT_EQ(Shown(sprite, 2), (std::vector<int> { -1, -1 }));
    EXPECT_EQ(Shown(sprite, 1), (std::vector<int> { 0 }));
}

// The canvas leaves the window that lists it, if any: a dialog that went
// first let it go already, and one the canvas was moved to lists it now.
TEST_F(SpriteTest, ASpriteOutlivesItsDialogAndIsMadeAgainOnTheNext)
{
    auto sheet = Sheet(3);
    // Members are destroyed in reverse order of declaration, so swapping these two would test the
    // opposite order.
    struct Holder {
        CSprite sprite;
        CDialog dialog; // goes first
    };
    auto holder = std::make_unique<Holder>();
    ASSERT_EQ(holder->sprite.Create(&holder->dialog, sheet.get(), nullptr, 60, 10, 0, 0, 1, 100, 0), 1);
    EXPECT_EQ(holder->dialog.CntrlAt(0), &holder->sprite.GetCanvas());
    holder.reset();

    CSprite sprite;
    auto first = std::make_unique<CDialog>();
    ASSERT_EQ(sprite.Create(first.get(), sheet.get(), nullptr, 60, 10, 0, 0, 1, 100, 0), 1);
    first.reset();
    EXPECT_EQ(sprite.GetCanvas().GetParentWindow(), nullptr);
    EXPECT_EQ(Shown(sprite, 2), (std::vector<int> { 0, 1 })) << "it runs on without a window";
    CDialog next;
    ASSERT_EQ(sprite.Create(&next, sheet.get(), nullptr, 60, 10, 0, 0, 1, 100, 0), 1);
    EXPECT_EQ(next.CntrlAt(0), &sprite.GetCanvas());

    CDialog moved;
    moved.AddCntrl(&sprite.GetCanvas(), 0);
    // Creating without a dialog must take the canvas out of the one that lists it now, not the one
    // it was created on; both end up empty.
    ASSERT_EQ(sprite.Create(nullptr, sheet.get(), nullptr, 60, 10, 0, 0, 1, 100, 0), 1);
    EXPECT_EQ(moved.NumCntrls(), 0);
    EXPECT_EQ(next.NumCntrls(), 0);
}
